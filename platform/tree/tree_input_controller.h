// The tree's input: keys of a standard tree and the clipboard's, type-ahead, clicks, double
// clicks, hot tracking, the start of a drag, middle-button panning and caption tooltips. It
// turns events into calls of the tree's own API.
#pragma once

#include "type_ahead.h"
#include "virtual_node.h"

#include <QPoint>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class TTreeGeometry;
class TVirtualStringTree;

class TTreeInputController {
public:
    TTreeInputController(TVirtualStringTree& Tree, TTreeGeometry& Geometry);

    // Each returns false for an event it leaves to the widget's default handling.
    bool KeyPress(QKeyEvent& Event);
    bool MousePress(const QMouseEvent& Event);
    void MouseMove(const QMouseEvent& Event);
    void MouseRelease(const QMouseEvent& Event);
    bool MouseDoubleClick(const QMouseEvent& Event);
    // A viewport event: true when it was handled here and goes no further.
    bool ViewportEvent(QEvent& Event);

    // The mouse in the viewport, for hot tracking; (-1, -1) outside.
    QPoint Hover() const { return FHover; }
    // Before Top's subtree is destroyed.
    void ForgetNodesUnder(const TVirtualNode* Top);

private:
    bool NavigationKey(const QKeyEvent& Event);

    TVirtualStringTree& FTree;   // not owned: the tree driven, which owns this
    TTreeGeometry& FGeometry;    // not owned: the tree's
    TTypeAhead FTypeAhead;
    QPoint FHover{-1, -1};
    QPoint FPressPos;                   // where a left press started a possible drag
    PVirtualNode FPressNode = nullptr;  // not owned: the node pressed there
    QPoint FPanFrom;                    // a middle-button pan's last position (toWheelPanning)
    bool FPanning = false;
};
