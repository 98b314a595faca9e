// TVirtualStringTree's drag and drop: starting a drag of a node, where a drop lands and what
// it does, the drop indicator, scrolling near the edges and opening hovered nodes.
#include "virtual_string_tree.h"

#include "drag_payload.h"
#include "user_command.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimerEvent>

#include <utility>

namespace {

TVirtualStringTree::TDragRunner& DragRunner()
{
    static TVirtualStringTree::TDragRunner Runner;
    return Runner;
}

constexpr int AutoScrollInterval = 50;   // ms between steps while a drag waits near an edge
constexpr int AutoExpandDelay = 1000;    // ms a drag hovers over a closed node before it opens

}  // namespace

TVirtualStringTree::TDragRunner TVirtualStringTree::SetDragRunner(TDragRunner Runner)
{
    return std::exchange(DragRunner(), std::move(Runner));
}

void TVirtualStringTree::StartDrag(PVirtualNode Node)
{
    std::unique_ptr<QMimeData> Data = CreateDragData(Node);
    if (!Data)
        return;
    auto* Drag = new QDrag(this);  // owned by the drag machinery once it runs
    Drag->setMimeData(Data.release());
    // A drop here moves or copies by itself, so the result needs no follow-up.
    if (DragRunner())
        DragRunner()(*Drag);
    else
        Drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    FDrag = {};
}

// The top or bottom edge of a row places the drop between rows (below an open parent: as its
// first child); the middle of a row drops onto the node, as its last child; below the rows,
// as the last top-level node.
TVirtualStringTree::TDropPlace TVirtualStringTree::DropPlace(const QPoint& ViewportPos)
{
    const PVirtualNode Node = GetNodeAt(ViewportPos);
    if (!Node)
        return {FStore.Root(), nullptr, nullptr, {}};
    const TRowLayout Layout = LayoutOf(Node->Level, RowFromTop(Node));
    const int Margin = std::max(2, FRowHeight / 4);
    const int Y = ViewportPos.y();
    const auto LineAt = [&](int Top) { return Mirrored(QRect(Layout.Cell.left(), Top, Layout.Cell.width(), 0)); };
    if (Y < Layout.Row.top() + Margin)
        return {FStore.Parent(Node), Node, nullptr, LineAt(Layout.Row.top())};
    if (Y > Layout.Row.bottom() - Margin) {
        if (FStore.Expanded(Node))
            return {Node, FStore.FirstChild(Node), nullptr,
                    Mirrored(QRect(Layout.Cell.left() + FIndent, Layout.Row.bottom() + 1, Layout.Cell.width(), 0))};
        return {FStore.Parent(Node), FStore.NextSibling(Node), nullptr, LineAt(Layout.Row.bottom() + 1)};
    }
    return {Node, nullptr, Node, Mirrored(Layout.Cell)};
}

// Move for this tree's own drag (unless Ctrl asks for a copy), copy for anything else;
// IgnoreAction when the drop is not taken here.
Qt::DropAction TVirtualStringTree::DropActionFor(QDropEvent* Event, const TDropPlace& Place)
{
    const QMimeData* Data = Event->mimeData();
    if (!Data || !(Data->hasFormat(QString::fromLatin1(NodeStreamMimeType)) || Data->hasText() || IsOversizedDrag(*Data)))
        return Qt::IgnoreAction;
    if (!IsFrom(*Data, FDrag))
        return TreeOptions.MiscOptions.Contains(toAcceptOLEDrop) ? Qt::CopyAction : Qt::IgnoreAction;
    if (Contains(FDrag.Node, Place.Parent))
        return Qt::IgnoreAction;  // not even a copy: it would land inside what is dragged
    // The proposed action is the platform's default (often a copy), so only Ctrl decides.
    return Event->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void TVirtualStringTree::SetDropPlace(const TDropPlace& Place)
{
    FDropPlace = Place;
    viewport()->update();
}

void TVirtualStringTree::StopDragTracking()
{
    FAutoScroll.stop();
    FAutoExpand.stop();
    FAutoExpandNode = nullptr;
    SetDropPlace({});
}

void TVirtualStringTree::dragEnterEvent(QDragEnterEvent* Event)
{
    const Qt::DropAction Action = DropActionFor(Event, {});
    if (Action == Qt::IgnoreAction) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Action);
    Event->accept();
}

void TVirtualStringTree::dragMoveEvent(QDragMoveEvent* Event)
{
    FDragPos = Event->position().toPoint();
    const TDropPlace Place = DropPlace(FDragPos);
    const Qt::DropAction Action = DropActionFor(Event, Place);

    // Near an edge the view scrolls by itself for as long as the drag stays there.
    const int Margin = std::max(FRowHeight, 8);
    const QRect Inner = viewport()->rect().adjusted(Margin, Margin, -Margin, -Margin);
    if (!Inner.contains(FDragPos)) {
        if (!FAutoScroll.isActive())
            FAutoScroll.start(AutoScrollInterval, this);
    } else {
        FAutoScroll.stop();
    }
    // A closed parent under the drag opens after a while.
    const PVirtualNode Hovered = Place.Onto && Place.Onto->FirstChild && !FStore.Expanded(Place.Onto) ? Place.Onto : nullptr;
    if (Hovered != FAutoExpandNode) {
        FAutoExpandNode = Hovered;
        if (Hovered && TreeOptions.AutoOptions.Contains(toAutoDropExpand))
            FAutoExpand.start(AutoExpandDelay, this);
        else
            FAutoExpand.stop();
    }

    if (Action == Qt::IgnoreAction) {
        SetDropPlace({});
        Event->ignore();
        return;
    }
    SetDropPlace(Place);
    Event->setDropAction(Action);
    Event->accept();
}

void TVirtualStringTree::dragLeaveEvent(QDragLeaveEvent*) { StopDragTracking(); }

void TVirtualStringTree::dropEvent(QDropEvent* Event)
{
    const TShowMessageOver BoxesOverThisWindow(this);
    StopDragTracking();
    const TDropPlace Place = DropPlace(Event->position().toPoint());
    const Qt::DropAction Action = DropActionFor(Event, Place);
    bool Done = false;
    QString Why;
    if (Action == Qt::MoveAction) {
        Done = MoveNode(FDrag.Node, Place.Parent, Place.Before, &Why);
    } else if (Action == Qt::CopyAction) {
        if (IsFrom(*Event->mimeData(), FDrag)) {  // from the nodes: the drag may carry only a stand-in
            const std::unique_ptr<QMimeData> Own = CreateMimeData(FDrag.Node, &Why);
            Done = Own && InsertNodes(*Own, Place.Parent, Place.Before, &Why);
        } else {
            Done = InsertNodes(*Event->mimeData(), Place.Parent, Place.Before, &Why);
        }
    }
    if (!Done && !Why.isEmpty())
        ReportFailure("Cannot drop", Why);
    if (!Done) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Action);
    Event->accept();
}

void TVirtualStringTree::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() == FAutoScroll.timerId()) {
        const QRect Area = viewport()->rect();
        const int Margin = std::max(FRowHeight, 8);
        QScrollBar* Vertical = verticalScrollBar();
        QScrollBar* Horizontal = horizontalScrollBar();
        if (FDragPos.y() < Area.top() + Margin)
            Vertical->setValue(Vertical->value() - 1);
        else if (FDragPos.y() > Area.bottom() - Margin)
            Vertical->setValue(Vertical->value() + 1);
        if (FDragPos.x() < Area.left() + Margin)
            Horizontal->setValue(Horizontal->value() - FIndent);
        else if (FDragPos.x() > Area.right() - Margin)
            Horizontal->setValue(Horizontal->value() + FIndent);
        if (!FDropPlace.Indicator.isNull())
            SetDropPlace(DropPlace(FDragPos));  // the rows moved under the drag
        return;
    }
    if (Event->timerId() == FAutoExpand.timerId()) {
        FAutoExpand.stop();
        if (FAutoExpandNode)
            SetExpanded(FAutoExpandNode, true);
        FAutoExpandNode = nullptr;
        if (!FDropPlace.Indicator.isNull())
            SetDropPlace(DropPlace(FDragPos));
        return;
    }
    QAbstractScrollArea::timerEvent(Event);
}
