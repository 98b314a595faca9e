// TDragDropTracker: a drop moves this tree's own dragged nodes (Ctrl copies them) and copies
// anything else.
#include "platform/tree/view/drag_drop_tracker.h"

#include "platform/tree/transfer/drag_payload.h"
#include "platform/tree/transfer/node_mime_data.h"
#include "platform/tree/transfer/node_stream.h"
#include "platform/tree/transfer/outline_import.h"
#include "platform/tree/view/tree_commands.h"
#include "platform/tree/view/tree_geometry.h"
#include "platform/user_command.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int AutoScrollInterval = 50;   // ms between steps while a drag waits near an edge
constexpr int AutoExpandDelay = 1000;    // ms a drag hovers over a closed node before it opens

}  // namespace

TDragDropTracker::TDragDropTracker(QAbstractScrollArea& View, const TNodeStore& Store,
                                   const TStringTreeOptions& Options, TTreeCommands& Commands, TTreeGeometry& Geometry)
    : FView(View), FStore(Store), FOptions(Options), FCommands(Commands), FGeometry(Geometry)
{
}

// The top or bottom edge of a row places the drop between rows (below an open parent: as its
// first child); the middle of a row drops onto the node, as its last child; below the rows,
// as the last top-level node.
TDragDropTracker::TDropPlace TDragDropTracker::PlaceAt(const QPoint& ViewportPos) const
{
    const PVirtualNode Node = FGeometry.NodeAt(ViewportPos);
    if (!Node)
        return {nullptr, nullptr, nullptr, {}};  // the last top-level node
    const TRowLayout Layout = FGeometry.LayoutOf(Node->Level, FGeometry.RowFromTop(Node));
    const int Margin = std::max(2, FGeometry.RowHeight() / 4);
    const int Y = ViewportPos.y();
    const auto LineAt = [&](int Top) {
        return FGeometry.Mirrored(QRect(Layout.Cell.left(), Top, Layout.Cell.width(), 0));
    };
    if (Y < Layout.Row.top() + Margin)
        return {FStore.Parent(Node), Node, nullptr, LineAt(Layout.Row.top())};
    if (Y > Layout.Row.bottom() - Margin) {
        if (FStore.Expanded(Node))
            return {Node, FStore.FirstChild(Node), nullptr,
                    FGeometry.Mirrored(QRect(Layout.Cell.left() + FGeometry.Indent(), Layout.Row.bottom() + 1,
                                             Layout.Cell.width(), 0))};
        return {FStore.Parent(Node), FStore.NextSibling(Node), nullptr, LineAt(Layout.Row.bottom() + 1)};
    }
    return {Node, nullptr, Node, FGeometry.Mirrored(Layout.Cell)};
}

// Move for this tree's own drag (unless Ctrl asks for a copy), copy for anything else;
// IgnoreAction when the drop is not taken here.
Qt::DropAction TDragDropTracker::ActionFor(const QDropEvent& Event, const TDropPlace& Place) const
{
    const QMimeData* Data = Event.mimeData();
    if (!Data || !(Data->hasFormat(QString::fromLatin1(NodeStreamMimeType)) || Data->hasText() || HoldsFiles(*Data) ||
                   IsOversizedDrag(*Data)))
        return Qt::IgnoreAction;
    const PVirtualNode Dragged = FCommands.DraggedNode(*Data);
    if (!Dragged)
        return FOptions.MiscOptions.Contains(toAcceptOLEDrop) ? Qt::CopyAction : Qt::IgnoreAction;
    if (FStore.Contains(Dragged, Place.Parent))
        return Qt::IgnoreAction;  // not even a copy: it would land inside what is dragged
    // The proposed action is the platform's default (often a copy), so only Ctrl decides.
    return Event.modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void TDragDropTracker::SetPlace(const TDropPlace& Place)
{
    FPlace = Place;
    FView.viewport()->update();
}

void TDragDropTracker::Stop()
{
    FAutoScroll.stop();
    FAutoExpand.stop();
    FAutoExpandNode = nullptr;
    SetPlace({});
}

void TDragDropTracker::Enter(QDragEnterEvent& Event)
{
    const Qt::DropAction Action = ActionFor(Event, {});
    if (Action == Qt::IgnoreAction) {
        Event.ignore();
        return;
    }
    Event.setDropAction(Action);
    Event.accept();
}

void TDragDropTracker::Move(QDragMoveEvent& Event)
{
    FDragPos = TTreeGeometry::PixelAt(Event.position());
    const TDropPlace Place = PlaceAt(FDragPos);
    const Qt::DropAction Action = ActionFor(Event, Place);

    // Near an edge the view scrolls by itself for as long as the drag stays there.
    const int Margin = std::max(FGeometry.RowHeight(), 8);
    const QRect Inner = FView.viewport()->rect().adjusted(Margin, Margin, -Margin, -Margin);
    if (!Inner.contains(FDragPos)) {
        if (!FAutoScroll.isActive())
            FAutoScroll.start(AutoScrollInterval, this);
    } else {
        FAutoScroll.stop();
    }
    // A closed parent under the drag opens after a while.
    const PVirtualNode Hovered =
        Place.Onto && Place.Onto->FirstChild && !FStore.Expanded(Place.Onto) ? Place.Onto : nullptr;
    if (Hovered != FAutoExpandNode) {
        FAutoExpandNode = Hovered;
        if (Hovered && FOptions.AutoOptions.Contains(toAutoDropExpand))
            FAutoExpand.start(AutoExpandDelay, this);
        else
            FAutoExpand.stop();
    }

    if (Action == Qt::IgnoreAction) {
        SetPlace({});
        Event.ignore();
        return;
    }
    SetPlace(Place);
    Event.setDropAction(Action);
    Event.accept();
}

void TDragDropTracker::Leave() { Stop(); }

// Whatever a drop throws (memory running out once the nodes are in place) is reported over
// this window; the tree stays whole, and the drop counts as not taken.
void TDragDropTracker::Drop(QDropEvent& Event)
{
    const TShowMessageOver BoxesOverThisWindow(&FView);
    Event.ignore();
    RunUserCommand("Cannot drop", [&] { Land(Event); });
}

void TDragDropTracker::Land(QDropEvent& Event)
{
    Stop();
    const TDropPlace Place = PlaceAt(TTreeGeometry::PixelAt(Event.position()));
    const Qt::DropAction Action = ActionFor(Event, Place);
    const PVirtualNode Dragged = Event.mimeData() ? FCommands.DraggedNode(*Event.mimeData()) : nullptr;
    bool Done = false;
    QString Why;
    if (Action == Qt::MoveAction) {
        Done = FCommands.MoveNode(Dragged, Place.Parent, Place.Before, &Why);
    } else if (Action == Qt::CopyAction) {
        if (Dragged) {  // from the nodes: the drag may carry only a stand-in
            const std::unique_ptr<QMimeData> Own = FCommands.CreateMimeData(Dragged, &Why);
            Done = Own && FCommands.InsertNodes(*Own, Place.Parent, Place.Before, &Why);
        } else {
            Done = FCommands.InsertNodes(*Event.mimeData(), Place.Parent, Place.Before, &Why);
        }
    }
    if (!Done && !Why.isEmpty())
        ReportFailure("Cannot drop", Why);
    if (!Done) {
        Event.ignore();
        return;
    }
    Event.setDropAction(Action);
    Event.accept();
}

void TDragDropTracker::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() == FAutoScroll.timerId()) {
        const QRect Area = FView.viewport()->rect();
        const int Margin = std::max(FGeometry.RowHeight(), 8);
        QScrollBar* Vertical = FView.verticalScrollBar();
        QScrollBar* Horizontal = FView.horizontalScrollBar();
        if (FDragPos.y() < Area.top() + Margin)
            Vertical->setValue(Vertical->value() - 1);
        else if (FDragPos.y() > Area.bottom() - Margin)
            Vertical->setValue(Vertical->value() + 1);
        if (FDragPos.x() < Area.left() + Margin)
            Horizontal->setValue(Horizontal->value() - FGeometry.Indent());
        else if (FDragPos.x() > Area.right() - Margin)
            Horizontal->setValue(Horizontal->value() + FGeometry.Indent());
        if (!FPlace.Indicator.isNull())
            SetPlace(PlaceAt(FDragPos));  // the rows moved under the drag
        return;
    }
    if (Event->timerId() == FAutoExpand.timerId()) {
        FAutoExpand.stop();
        const PVirtualNode Node = std::exchange(FAutoExpandNode, nullptr);
        if (Node)
            RunUserCommand("Cannot open the node", [&] { FCommands.SetExpanded(Node, true); });
        if (!FPlace.Indicator.isNull())
            SetPlace(PlaceAt(FDragPos));
        return;
    }
    QObject::timerEvent(Event);
}

void TDragDropTracker::ForgetNodesUnder(const TVirtualNode* Top)
{
    if (FStore.Contains(Top, FAutoExpandNode)) {
        FAutoExpandNode = nullptr;
        FAutoExpand.stop();
    }
    if (FStore.Contains(Top, FPlace.Parent) || FStore.Contains(Top, FPlace.Before) || FStore.Contains(Top, FPlace.Onto))
        SetPlace({});
}
