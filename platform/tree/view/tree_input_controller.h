// The tree's input: keys of a standard tree and the clipboard's, find's, type-ahead, clicks, double
// clicks, hot tracking, the start of a drag, middle-button panning and caption tooltips. It
// turns events into the tree's commands.
#pragma once

#include "platform/tree/nodes/node_store.h"
#include "platform/tree/tree_options.h"
#include "platform/tree/view/type_ahead.h"

#include <QPoint>

class QAbstractScrollArea;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class TRowSource;
class TTreeCommands;
class TTreeFind;
class TTreeGeometry;

class TTreeInputController {
public:
    // Events come from View; what they do goes to Commands. Options say which optional
    // behaviours are on.
    TTreeInputController(QAbstractScrollArea& View, const TNodeStore& Store, const TStringTreeOptions& Options,
                         TRowSource& Source, TTreeCommands& Commands, TTreeGeometry& Geometry, TTreeFind& Find);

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
    bool TypeAhead(const QKeyEvent& Event);

    QAbstractScrollArea& FView;          // not owned: the tree's widget, whose tree owns this
    const TNodeStore& FStore;            // not owned: the tree's
    const TStringTreeOptions& FOptions;  // not owned: the tree's
    TRowSource& FSource;                 // not owned: the tree
    TTreeCommands& FCommands;            // not owned: the tree
    TTreeGeometry& FGeometry;            // not owned: the tree's
    TTreeFind& FFind;                    // not owned: the tree's
    TTypeAhead FTypeAhead;
    QPoint FHover{-1, -1};
    QPoint FHoverDelivered{-1, -1};     // the same move's position as Qt gave it
    QPoint FPressPos;                   // where a left press started a possible drag
    PVirtualNode FPressNode = nullptr;  // not owned: the node pressed there
    QPoint FPanFrom;                    // a middle-button pan's last position (toWheelPanning)
    bool FPanning = false;
};
