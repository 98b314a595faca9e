// TVirtualStringTree: node operations, the update bracket, checks, expansion and focus, and
// the widget's events handed to the view's parts.
#include "platform/tree/virtual_string_tree.h"

#include "platform/dialogs.h"
#include "platform/tree/drawing/empty_tree_text.h"
#include "platform/tree/find/tree_find.h"
#include "platform/tree/view/drag_drop_tracker.h"
#include "platform/tree/view/tree_geometry.h"
#include "platform/tree/view/tree_input_controller.h"
#include "platform/tree/view/tree_painter.h"
#include "platform/user_command.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>

#include <utility>

namespace {

// A row shows a few dozen characters; a caption of millions would stall every paint for
// seconds. Rows get the head of such a caption (never half of a surrogate pair); the node
// keeps all of it.
constexpr qsizetype MaxDisplayLength = 4096;

TVirtualStringTree::TDragRunner& DragRunner()
{
    static TVirtualStringTree::TDragRunner Runner;
    return Runner;
}

}  // namespace

// Find's view of the tree: the nodes, the captions, the focus, and a strip below the rows.
class TVirtualStringTree::TFindHost final : public TTreeFindHost {
public:
    TFindHost(TVirtualStringTree& Tree, TTreeGeometry& Geometry) : FTree(Tree), FGeometry(Geometry) {}

    const TNodeStore& Nodes() const override { return FTree.FStore; }
    void Captions(std::span<const PVirtualNode> Nodes, QString* Into) override
    {
        for (const PVirtualNode Node : Nodes)
            FTree.TextInto(Node, *Into++);
    }
    PVirtualNode Focus() const override { return FTree.FFocused; }
    void RepaintRows() override { FTree.viewport()->update(); }
    QWidget& View() override { return FTree; }

    void Reveal(PVirtualNode Node) override
    {
        // Innermost first: the nodes opened while still hidden show no rows yet, so only the
        // outermost one adds rows (and a chain of any length opens in one pass), and the
        // views hear of it all at once.
        {
            // The bracket closes even when opening runs out of memory, or the tree would
            // never paint again.
            bool Opening = false;
            const auto Close = qScopeGuard([&] {
                if (Opening)
                    FTree.EndUpdate();
            });
            for (PVirtualNode Up = FTree.FStore.Parent(Node); Up && !FTree.FStore.IsRoot(Up); Up = FTree.FStore.Parent(Up)) {
                if (FTree.FStore.Expanded(Up))
                    continue;
                if (!std::exchange(Opening, true))
                    FTree.BeginUpdate();
                FTree.SetExpanded(Up, true);
            }
        }
        FTree.SetFocusedNode(Node, false);
        const std::uint32_t Row = FTree.RowOf(Node);
        const std::uint32_t Top = FGeometry.TopRow();
        const std::uint32_t Page = std::uint32_t(FGeometry.RowsInViewport());
        const bool Near = std::uint64_t(Row) + Page >= Top && std::uint64_t(Row) < std::uint64_t(Top) + 2 * Page;
        if (!Near)
            FGeometry.ScrollToRow(Row > Page / 2 ? Row - Page / 2 : 0);
        FGeometry.ScrollIntoView(Node);
    }

    QRect KeepBelowRows(int Height) override
    {
        FTree.setViewportMargins(0, 0, 0, Height);
        const QRect Rows = FTree.viewport()->geometry();
        return QRect(Rows.left(), Rows.bottom() + 1, Rows.width(), Height);
    }

private:
    TVirtualStringTree& FTree;   // not owned: the tree, which owns this
    TTreeGeometry& FGeometry;    // not owned: the tree's
};

TVirtualStringTree::TVirtualStringTree(QWidget* Parent)
    : QAbstractScrollArea(Parent), FGeometry(std::make_unique<TTreeGeometry>(*this, FStore, AsRowSource())),
      FFindHost(std::make_unique<TFindHost>(*this, *FGeometry)), FFind(std::make_unique<TTreeFind>(*FFindHost)),
      FPainter(std::make_unique<TTreePainter>(*this, FStore, AsRowSource(), *FGeometry, *FFind)),
      FInput(std::make_unique<TTreeInputController>(*this, FStore, TreeOptions, AsRowSource(), AsCommands(),
                                                    *FGeometry, *FFind)),
      FDragDrop(std::make_unique<TDragDropTracker>(*this, FStore, TreeOptions, AsCommands(), *FGeometry))
{
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setMouseTracking(true);  // hot tracking
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    // Only a resize with toFullRepaintOnResize repaints what was already there.
    viewport()->setAttribute(Qt::WA_StaticContents);
    FGeometry->UpdateMetrics();
}

TVirtualStringTree::~TVirtualStringTree() = default;

void TVirtualStringTree::BeginUpdate() { ++FUpdateCount; }

void TVirtualStringTree::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    // The view's refresh is the window system's work, and closing a bracket is often a
    // destructor's (a load's scope guard): a failure is reported after the event, not thrown.
    FViewFailures.Run([this] { Refresh(); });
    NotifyStructure();
}

void TVirtualStringTree::NotifyStructure()
{
    if (FUpdateCount > 0)
        return;
    FFind->TreeChanged();
    emit StructureChanged();
}

void TVirtualStringTree::Clear()
{
    ForgetNodesUnder(FStore.Root(), TRemoval::Destroyed);
    FStore.Clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    Refresh();
    NotifyStructure();
}

void TVirtualStringTree::ShowNewChild(PVirtualNode Parent)
{
    // A row appears only under an open parent; a closed one may just have gained its button.
    if (FStore.IsRoot(Parent) || (FStore.Expanded(Parent) && FStore.IsVisible(Parent)))
        Refresh();
    else
        InvalidateNode(Parent);
    NotifyStructure();
}

void TVirtualStringTree::DeleteNode(PVirtualNode Node)
{
    if (!Node || FStore.IsRoot(Node))
        return;
    ForgetNodesUnder(Node, TRemoval::Destroyed);
    const PVirtualNode Parent = FStore.Parent(Node);
    FStore.Free(FStore.Unlink(Node));
    SyncAncestors(FStore, Parent);
    Refresh();
    NotifyStructure();
}

void TVirtualStringTree::Refresh()
{
    if (FUpdateCount > 0)
        return;
    FGeometry->UpdateScrollBars();
    viewport()->update();
    DescribeIfEmpty();
}

void TVirtualStringTree::SetEmptyText(const QString& Text)
{
    FEmptyText = Text;
    viewport()->update();
    DescribeIfEmpty();
}

void TVirtualStringTree::DescribeIfEmpty()
{
    const QString Description = FStore.Count() == 0 ? FEmptyText : QString();
    if (accessibleDescription() != Description)
        setAccessibleDescription(Description);
}

// Nothing may point into a subtree that is destroyed, and nothing may keep a row of one that
// moves. A focus inside a destroyed subtree moves to the row a user would
// expect: the next sibling, else the previous one, else the parent; a moved one stays on its
// node. Cut and drag sources of a move stay too: the move is what a paste or drop of them does.
void TVirtualStringTree::ForgetNodesUnder(PVirtualNode Top, TRemoval Removal)
{
    emit NodesAboutToBeRemoved(Top);
    FFind->ForgetNodesUnder(Top);
    FInput->ForgetNodesUnder(Top);
    FDragDrop->ForgetNodesUnder(Top);
    if (Removal == TRemoval::Moved)
        return;
    if (Contains(Top, FCut.Node))
        FCut = {};
    if (Contains(Top, FDrag.Node))
        FDrag = {};
    if (Contains(Top, FFocused)) {
        PVirtualNode Next = nullptr;
        if (!FStore.IsRoot(Top)) {
            Next = FStore.NextSibling(Top);
            if (!Next)
                Next = FStore.PrevSibling(Top);
            if (!Next && !FStore.IsRoot(FStore.Parent(Top)))
                Next = FStore.Parent(Top);
        }
        FFocused = Next;
        if (FUpdateCount == 0)
            emit FocusChanged(FFocused);
    }
}

QString TVirtualStringTree::Text(PVirtualNode Node)
{
    QString CellText;
    TextInto(Node, CellText);
    return CellText;
}

QString TVirtualStringTree::DisplayText(PVirtualNode Node)
{
    QString Caption = Text(Node);
    if (Caption.size() <= MaxDisplayLength)
        return Caption;
    const qsizetype Keep = Caption.at(MaxDisplayLength - 1).isHighSurrogate() ? MaxDisplayLength - 1 : MaxDisplayLength;
    Caption.truncate(Keep);
    return Caption;
}

void TVirtualStringTree::ToggleCheck(PVirtualNode Node)
{
    if (Node && ShowsCheckBox(Node))
        SetCheckState(Node, Node->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
}

void TVirtualStringTree::SetCheckState(PVirtualNode Node, TCheckState State)
{
    if (!Node || FStore.IsRoot(Node) || State == csMixedNormal || Node->CheckState == State)
        return;
    if (TreeOptions.AutoOptions.Contains(toAutoTristateTracking)) {
        SetCheckStateTracked(FStore, Node, State);
    } else {
        FStore.Parent(Node)->ChildWeight += State - Node->CheckState;
        Node->CheckState = State;
    }
    // Only the rows on screen are painted, so repainting them all is cheaper than finding
    // which of them changed.
    if (FUpdateCount == 0) {
        viewport()->update();
        emit CheckStateChanged(Node);
    }
}

bool TVirtualStringTree::Expanded(PVirtualNode Node) const { return IsNode(Node) && FStore.Expanded(Node); }

void TVirtualStringTree::SetExpanded(PVirtualNode Node, bool Expand)
{
    if (!Node || FStore.IsRoot(Node) || !Node->FirstChild || FStore.Expanded(Node) == Expand)
        return;
    FStore.SetExpanded(Node, Expand);
    if (!Expand)
        FocusOutOfCollapsed(Node);
    if (FUpdateCount > 0)
        return;
    if (FStore.IsVisible(Node)) {
        Refresh();
        if (Expand && TreeOptions.AutoOptions.Contains(toAutoScrollOnExpand))
            FGeometry->ScrollChildrenIntoView(Node);
    }
    emit NodeExpandedChanged(Node);
}

void TVirtualStringTree::ToggleExpanded(PVirtualNode Node) { SetExpanded(Node, !Expanded(Node)); }

void TVirtualStringTree::FullExpand(PVirtualNode Node)
{
    const PVirtualNode Top = Node ? Node : FStore.Root();
    FStore.FullExpand(Top);
    if (FUpdateCount > 0)
        return;
    Refresh();
    if (Node && FStore.IsVisible(Node) && TreeOptions.AutoOptions.Contains(toAutoScrollOnExpand))
        FGeometry->ScrollChildrenIntoView(Node);
    NotifyStructure();
}

void TVirtualStringTree::FullCollapse(PVirtualNode Node)
{
    const PVirtualNode Top = Node ? Node : FStore.Root();
    FStore.FullCollapse(Top);
    FocusOutOfCollapsed(Top);
    if (FUpdateCount > 0)
        return;
    Refresh();
    NotifyStructure();
}

// A focus that a collapse hid moves to the outermost closed node above it, the row it is under.
void TVirtualStringTree::FocusOutOfCollapsed(PVirtualNode Node)
{
    if (FFocused && Contains(Node, FFocused))
        ChangeFocus(ShownFocus());
}

void TVirtualStringTree::SetFocusedNode(PVirtualNode Node, bool Scroll)
{
    ChangeFocus(Node);
    if (Scroll && FFocused && FUpdateCount == 0)
        ScrollIntoView(FFocused);
}

void TVirtualStringTree::ChangeFocus(PVirtualNode Node)
{
    if (Node && FStore.IsRoot(Node))
        Node = nullptr;
    if (Node == FFocused)
        return;
    InvalidateNode(FFocused);
    FFocused = Node;
    InvalidateNode(FFocused);
    if (FUpdateCount == 0)
        emit FocusChanged(FFocused);
}

PVirtualNode TVirtualStringTree::ShownFocus() const
{
    PVirtualNode Shown = FFocused;
    if (!Shown)
        return nullptr;
    for (PVirtualNode Up = FStore.Parent(Shown); Up && !FStore.IsRoot(Up); Up = FStore.Parent(Up))
        if (!FStore.Expanded(Up))
            Shown = Up;
    return Shown;
}

// Rows and geometry: the parts' answers.

std::uint32_t TVirtualStringTree::VisibleCount() const { return FRows.Count(); }
bool TVirtualStringTree::IsVisible(PVirtualNode Node) const { return FRows.IsVisible(Node); }
PVirtualNode TVirtualStringTree::GetFirstVisible() const { return FRows.First(); }
PVirtualNode TVirtualStringTree::GetLastVisible() const { return FRows.Last(); }
PVirtualNode TVirtualStringTree::GetNextVisible(PVirtualNode Node) const { return FRows.Next(Node); }
PVirtualNode TVirtualStringTree::GetPreviousVisible(PVirtualNode Node) const { return FRows.Previous(Node); }
PVirtualNode TVirtualStringTree::NodeAtRow(std::uint32_t Row) const { return FRows.NodeAt(Row); }
std::uint32_t TVirtualStringTree::RowOf(PVirtualNode Node) const { return FRows.RowOf(Node); }
int TVirtualStringTree::DefaultNodeHeight() const { return FGeometry->RowHeight(); }
void TVirtualStringTree::ScrollIntoView(PVirtualNode Node) { FGeometry->ScrollIntoView(Node); }
PVirtualNode TVirtualStringTree::GetNodeAt(const QPoint& ViewportPos) const { return FGeometry->NodeAt(ViewportPos); }
QRect TVirtualStringTree::GetDisplayRect(PVirtualNode Node) const { return FGeometry->DisplayRect(Node); }
QRect TVirtualStringTree::CheckBoxRect(PVirtualNode Node) const { return FGeometry->CheckBoxRect(Node); }
QRect TVirtualStringTree::ButtonRect(PVirtualNode Node) const { return FGeometry->ButtonRect(Node); }

void TVirtualStringTree::InvalidateNode(PVirtualNode Node)
{
    if (FUpdateCount > 0 || !IsVisible(Node))
        return;
    const std::int64_t Row = FGeometry->RowFromTop(Node);
    if (Row >= 0 && Row <= FGeometry->RowsInViewport())
        viewport()->update(FGeometry->LayoutOf(Node->Level, Row).Row);
}

// Dragging.

TVirtualStringTree::TDragRunner TVirtualStringTree::SetDragRunner(TDragRunner Runner)
{
    return std::exchange(DragRunner(), std::move(Runner));
}

void TVirtualStringTree::StartDrag(PVirtualNode Node)
{
    if (!IsNode(Node))
        return;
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

PVirtualNode TVirtualStringTree::DraggedNode(const QMimeData& Data) const
{
    return IsFrom(Data, FDrag) ? FDrag.Node : nullptr;
}

// The widget's events, each handed to the part that owns what it changes. What a user's
// key, click or drag runs may throw (memory running out while the views are told of a
// change): it is reported, and never reaches Qt's event loop; so is what painting, resizing,
// scrolling or a tooltip throws (the program's caption handler, a caption shaped), after the
// event.

namespace {
constexpr char Updating[] = "Cannot update the tree";
}  // namespace

void TVirtualStringTree::paintEvent(QPaintEvent* Event)
{
    if (FUpdateCount > 0)
        return;  // the tree is being changed: only the background until the bracket closes
    const bool Painted = FViewFailures.Run([&] {
        QPainter Painter(viewport());
        FPainter->Paint(Painter, Event->rect(), FInput->Hover(), FDragDrop->Indicator());
        if (FStore.Count() == 0 && !FEmptyText.isEmpty())
            PaintEmptyTreeText(Painter, *viewport(), viewport()->rect(), FEmptyText);
    });
    if (Painted)
        FViewFailures.Recovered();  // rows drawn from their captions again
}

bool TVirtualStringTree::viewportEvent(QEvent* Event)
{
    bool Handled = false;
    FViewFailures.Run([&] { Handled = FInput->ViewportEvent(*Event); });
    return Handled || QAbstractScrollArea::viewportEvent(Event);
}

void TVirtualStringTree::keyPressEvent(QKeyEvent* Event)
{
    bool Handled = true;
    RunUserCommand(Updating, [&] { Handled = FInput->KeyPress(*Event); });
    if (!Handled)
        QAbstractScrollArea::keyPressEvent(Event);
}

void TVirtualStringTree::mousePressEvent(QMouseEvent* Event)
{
    bool Handled = true;
    RunUserCommand(Updating, [&] { Handled = FInput->MousePress(*Event); });
    if (!Handled)
        QAbstractScrollArea::mousePressEvent(Event);
}

void TVirtualStringTree::mouseMoveEvent(QMouseEvent* Event)
{
    RunUserCommand(Updating, [&] { FInput->MouseMove(*Event); });
}

void TVirtualStringTree::mouseReleaseEvent(QMouseEvent* Event)
{
    RunUserCommand(Updating, [&] { FInput->MouseRelease(*Event); });
}

void TVirtualStringTree::mouseDoubleClickEvent(QMouseEvent* Event)
{
    bool Handled = true;
    RunUserCommand(Updating, [&] { Handled = FInput->MouseDoubleClick(*Event); });
    if (!Handled)
        QAbstractScrollArea::mouseDoubleClickEvent(Event);
}

void TVirtualStringTree::dragEnterEvent(QDragEnterEvent* Event)
{
    RunUserCommand(Updating, [&] { FDragDrop->Enter(*Event); });
}

void TVirtualStringTree::dragMoveEvent(QDragMoveEvent* Event)
{
    RunUserCommand(Updating, [&] { FDragDrop->Move(*Event); });
}

void TVirtualStringTree::dragLeaveEvent(QDragLeaveEvent*) { FDragDrop->Leave(); }
void TVirtualStringTree::dropEvent(QDropEvent* Event) { FDragDrop->Drop(*Event); }  // reports its own failures

void TVirtualStringTree::resizeEvent(QResizeEvent* Event)
{
    // A focus that was on screen stays there (a scroll bar that comes up takes a row away).
    const std::int64_t FocusRow = FFocused && IsVisible(FFocused) ? FGeometry->RowFromTop(FFocused) : -1;
    const bool FocusShown =
        FocusRow >= 0 && FocusRow < std::max(1, Event->oldSize().height() / FGeometry->RowHeight());
    QAbstractScrollArea::resizeEvent(Event);
    FViewFailures.Run([&] {
        FFind->Place();
        FGeometry->UpdateScrollBars();
        if (FocusShown)
            ScrollIntoView(FFocused);
    });
    if (TreeOptions.MiscOptions.Contains(toFullRepaintOnResize))
        viewport()->update();
}

void TVirtualStringTree::scrollContentsBy(int Dx, int Dy)
{
    if (Dy != 0)
        FViewFailures.Run([this] { FGeometry->UpdateScrollBars(); });  // other rows, maybe deeper ones
    if (Dx != 0 || Dy != 0)
        NoticeMovedAway(viewport());  // a note below a copied row would stay over others
    viewport()->update();
}

void TVirtualStringTree::changeEvent(QEvent* Event)
{
    QAbstractScrollArea::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::StyleChange:
        FPainter->StyleChanged();
        [[fallthrough]];
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        FViewFailures.Run([this] {
            FGeometry->UpdateMetrics();
            Refresh();
        });
        break;
    default:
        break;
    }
}

void TVirtualStringTree::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    InvalidateNode(FFocused);
}

void TVirtualStringTree::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    InvalidateNode(FFocused);
}
