// The tree as a drop target: where a drop lands and what it does, the drop indicator,
// scrolling while a drag waits near an edge, and opening a closed node a drag hovers over.
#pragma once

#include "platform/tree/nodes/node_store.h"
#include "platform/tree/tree_options.h"

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <Qt>

class QAbstractScrollArea;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TTreeCommands;
class TTreeGeometry;

class TDragDropTracker : public QObject {
public:
    // Drops on View land through Commands; Options say whether other programs' data is taken
    // and whether a hovered node opens.
    TDragDropTracker(QAbstractScrollArea& View, const TNodeStore& Store, const TStringTreeOptions& Options,
                     TTreeCommands& Commands, TTreeGeometry& Geometry);

    void Enter(QDragEnterEvent& Event);
    void Move(QDragMoveEvent& Event);
    void Leave();
    void Drop(QDropEvent& Event);

    // What is drawn for the drop place (a frame around a row's cell, or a line of no height
    // between rows) in the viewport; null when nothing is.
    QRect Indicator() const { return FPlace.Indicator; }
    // Before Top's subtree is destroyed.
    void ForgetNodesUnder(const TVirtualNode* Top);

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    // Where a drop lands: under Parent (the root or nullptr: the top level), before Before (nullptr: as
    // the last child). Onto is the node a drop onto a row lands under. None is owned.
    struct TDropPlace {
        PVirtualNode Parent = nullptr;
        PVirtualNode Before = nullptr;
        PVirtualNode Onto = nullptr;
        QRect Indicator;
    };
    TDropPlace PlaceAt(const QPoint& ViewportPos) const;
    Qt::DropAction ActionFor(const QDropEvent& Event, const TDropPlace& Place) const;
    void SetPlace(const TDropPlace& Place);
    void Stop();
    void Land(QDropEvent& Event);  // what Drop does, with nothing caught

    QAbstractScrollArea& FView;          // not owned: the tree's widget, whose tree owns this
    const TNodeStore& FStore;            // not owned: the tree's
    const TStringTreeOptions& FOptions;  // not owned: the tree's
    TTreeCommands& FCommands;            // not owned: the tree
    TTreeGeometry& FGeometry;            // not owned: the tree's
    TDropPlace FPlace;           // shown while a drag is over the tree
    QPoint FDragPos;             // the drag's last position in the viewport
    QBasicTimer FAutoScroll;     // scrolls while a drag hovers near an edge
    QBasicTimer FAutoExpand;     // opens the node a drag hovers over (toAutoDropExpand)
    PVirtualNode FAutoExpandNode = nullptr;  // not owned
};
