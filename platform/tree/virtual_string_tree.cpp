// TVirtualStringTree: node operations, the update bracket, checks and view settings.
#include "virtual_string_tree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

TVirtualStringTree::TVirtualStringTree(QWidget* Parent)
    : QTreeView(Parent), FModel(new TVirtualTreeModel(*this, FStore))
{
    setModel(FModel);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        if (NodeAt(Index)->Level >= MaxExpandedLevel)
            collapse(Index);
    });
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
}

TVirtualStringTree::~TVirtualStringTree()
{
    // Detach the view first so it does not look at nodes while they go.
    setModel(nullptr);
}

void TVirtualStringTree::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FModel->Freeze();
}

void TVirtualStringTree::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0) {
        FViewReserve.reset();  // the view's layout gets it back
        FViewReserveRows = 0;
        FModel->Thaw();
    }
}

void TVirtualStringTree::Clear()
{
    ForgetNodesUnder(FStore.Root());
    FModel->BeginReset();
    FStore.Clear();
    FModel->EndReset();
}

PVirtualNode TVirtualStringTree::AddChild(PVirtualNode Parent, void*)
{
    if (!Parent)
        Parent = FStore.Root();
    if (FUpdateCount > 0) {
        if (FStore.IsRoot(Parent))
            ReserveViewRows(FStore.ChildCount(Parent) + std::size_t(1));
        return FStore.AddChild(Parent);  // the model is frozen: no view hears of single rows
    }
    const std::uint32_t Row = FStore.ChildCount(Parent);
    FStore.PrepareChild(Parent);  // fail, if at all, before the view hears of a new row
    FModel->BeginInsert(Parent, Row, Row);
    const PVirtualNode Node = FStore.AddChild(Parent);
    FModel->EndInsert();
    return Node;
}

// Closing the update bracket makes the view lay out one row per top-level node, and Qt's view
// cannot survive running out of memory there. So the memory it will need is set aside while
// the nodes are added: memory runs out in AddChild, where the caller sees an exception, and
// never in the view. The reserve is only address space until touched.
void TVirtualStringTree::ReserveViewRows(std::size_t Rows)
{
    constexpr std::size_t BytesPerRow = 64;  // Qt's tree view keeps about 40 per row it lays out
    if (Rows <= FViewReserveRows)
        return;
    const std::size_t NewRows = std::max<std::size_t>(4096, Rows + Rows / 2);
    FViewReserve.reset(new std::byte[NewRows * BytesPerRow]);
    FViewReserveRows = NewRows;
}

void TVirtualStringTree::DeleteNode(PVirtualNode Node)
{
    if (!Node || FStore.IsRoot(Node))
        return;
    ForgetNodesUnder(Node);
    PVirtualNode Parent = FStore.Parent(Node);
    FModel->BeginRemove(Node);
    const TNodeIndex Slot = FStore.Unlink(Node);
    FModel->EndRemove();
    FStore.Free(Slot);
    TCheckChanges Changes;
    SyncAncestors(FStore, Parent, Changes);
    FModel->NotifyCheckChanges(Changes);
}

void TVirtualStringTree::InitializeNode(PVirtualNode Node)
{
    if (Node->Initialized)
        return;
    Node->Initialized = 1;
    TVirtualNodeInitStates InitialStates = ivsNone;
    if (OnInitNode)
    {
        const PVirtualNode Parent = FStore.Parent(Node);
        OnInitNode(this, Parent && !FStore.IsRoot(Parent) ? Parent : nullptr, Node, InitialStates);
    }
}

void* TVirtualStringTree::GetNodeData(PVirtualNode Node)
{
    if (!Node || FStore.IsRoot(Node))
        return nullptr;
    InitializeNode(Node);
    return FStore.Data(Node);
}

QString TVirtualStringTree::Text(PVirtualNode Node)
{
    InitializeNode(Node);
    QString CellText;
    if (OnGetText)
        OnGetText(this, Node, -1, ttNormal, CellText);
    return CellText;
}

void TVirtualStringTree::SetCheckState(PVirtualNode Node, TCheckState State)
{
    if (!Node || FStore.IsRoot(Node) || State == csMixedNormal)
        return;
    TCheckChanges Changes;
    if (TreeOptions.AutoOptions.Contains(toAutoTristateTracking)) {
        SetCheckStateTracked(FStore, Node, State, Changes);
    } else if (Node->CheckState != State) {
        FStore.Parent(Node)->ChildWeight += State - Node->CheckState;
        Node->CheckState = State;
        Changes.Nodes.push_back(Node);
    }
    FModel->NotifyCheckChanges(Changes);
}

PVirtualNode TVirtualStringTree::FocusedNode() const
{
    const QModelIndex Current = currentIndex();
    return Current.isValid() ? NodeAt(Current) : nullptr;
}

PVirtualNode TVirtualStringTree::NodeAt(const QModelIndex& Index) const { return FModel->NodeFromIndex(Index); }

void TVirtualStringTree::FullExpand(PVirtualNode Node)
{
    if (!Node)
        Node = FStore.Root();
    const std::uint32_t Base = FStore.IsRoot(Node) ? 0 : Node->Level;
    std::uint32_t Deepest = Base;
    for (PVirtualNode Walk = Node; Walk; Walk = FStore.NextInSubtree(Walk, Node))
        Deepest = std::max<std::uint32_t>(Deepest, Walk->Level);
    // Parents below MaxExpandedLevel - 1 have no row to show their children in.
    const bool Whole = Deepest < MaxExpandedLevel;
    if (FStore.IsRoot(Node)) {
        if (Whole)
            expandAll();
        else
            expandToDepth(int(MaxExpandedLevel) - 1);
    } else if (Node->FirstChild && Node->Level < MaxExpandedLevel) {
        expandRecursively(IndexOf(Node), Whole ? -1 : int(MaxExpandedLevel - 1 - Node->Level));
    }
}

void TVirtualStringTree::mouseDoubleClickEvent(QMouseEvent* Event)
{
    setExpandsOnDoubleClick(TreeOptions.MiscOptions.Contains(toToggleOnDblClick));
    QTreeView::mouseDoubleClickEvent(Event);
}

void TVirtualStringTree::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                                     const QList<int>& Roles)
{
    // A tick signals whole ranges of siblings, and QTreeView visits every row of a range (and
    // searches its row list for each changed node): O(siblings) per signal, a quarter second
    // for a tick under a node with a million children. A check box changes neither the row's
    // height nor its children, so repainting what is on screen is all the view needs.
    if (Roles.size() == 1 && Roles.front() == Qt::CheckStateRole) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(TopLeft, BottomRight, Roles);
}
