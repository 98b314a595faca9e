// TVirtualStringTree: node operations, the update bracket, checks, expansion and focus.
#include "virtual_string_tree.h"

#include "tree_accessible.h"

#include <QScrollBar>

TVirtualStringTree::TVirtualStringTree(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setMouseTracking(true);  // hot tracking
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    // Only a resize with toFullRepaintOnResize repaints what was already there.
    viewport()->setAttribute(Qt::WA_StaticContents);
    UpdateMetrics();
    InstallTreeAccessibility();
}

TVirtualStringTree::~TVirtualStringTree() = default;

void TVirtualStringTree::BeginUpdate() { ++FUpdateCount; }

void TVirtualStringTree::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    Refresh();
    NotifyStructure();
}

void TVirtualStringTree::NotifyStructure()
{
    if (FUpdateCount == 0)
        emit StructureChanged();
}

void TVirtualStringTree::Clear()
{
    ForgetNodesUnder(FStore.Root());
    FStore.Clear();
    ForgetRows();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    Refresh();
    NotifyStructure();
}

PVirtualNode TVirtualStringTree::AddChild(PVirtualNode Parent, void*)
{
    if (!Parent)
        Parent = FStore.Root();
    const PVirtualNode Node = FStore.AddChild(Parent);
    ForgetRows();
    if (FUpdateCount > 0)
        return Node;
    // A row appears only under an open parent; a closed one may just have gained its button.
    if (FStore.IsRoot(Parent) || (FStore.Expanded(Parent) && FStore.IsVisible(Parent)))
        Refresh();
    else
        InvalidateNode(Parent);
    NotifyStructure();
    return Node;
}

void TVirtualStringTree::DeleteNode(PVirtualNode Node)
{
    if (!Node || FStore.IsRoot(Node))
        return;
    ForgetNodesUnder(Node);
    const PVirtualNode Parent = FStore.Parent(Node);
    FStore.Free(FStore.Unlink(Node));
    ForgetRows();
    SyncAncestors(FStore, Parent);
    Refresh();
    NotifyStructure();
}

bool TVirtualStringTree::Contains(const TVirtualNode* Top, const TVirtualNode* Node) const
{
    for (; Node; Node = FStore.Parent(Node))
        if (Node == Top)
            return true;
    return false;
}

// Nothing the view keeps may point into a subtree that goes; a focus inside it moves to the
// row a user would expect: the next sibling, else the previous one, else the parent.
void TVirtualStringTree::ForgetNodesUnder(PVirtualNode Node)
{
    if (Contains(Node, FCut.Node))
        FCut = {};
    if (Contains(Node, FDrag.Node))
        FDrag = {};
    if (Contains(Node, FPressNode))
        FPressNode = nullptr;
    if (Contains(Node, FAutoExpandNode)) {
        FAutoExpandNode = nullptr;
        FAutoExpand.stop();
    }
    if (Contains(Node, FDropPlace.Parent) || Contains(Node, FDropPlace.Before) || Contains(Node, FDropPlace.Onto))
        SetDropPlace({});
    if (Contains(Node, FFocused)) {
        PVirtualNode Next = nullptr;
        if (!FStore.IsRoot(Node)) {
            Next = FStore.NextSibling(Node);
            if (!Next)
                Next = FStore.PrevSibling(Node);
            if (!Next && !FStore.IsRoot(FStore.Parent(Node)))
                Next = FStore.Parent(Node);
        }
        FFocused = Next;
        if (FUpdateCount == 0)
            emit FocusChanged(FFocused);
    }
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

bool TVirtualStringTree::Expanded(PVirtualNode Node) const { return Node && FStore.Expanded(Node); }

void TVirtualStringTree::SetExpanded(PVirtualNode Node, bool Expand)
{
    if (!Node || FStore.IsRoot(Node) || !Node->FirstChild || FStore.Expanded(Node) == Expand)
        return;
    FStore.SetExpanded(Node, Expand);
    ForgetRows();
    if (!Expand)
        FocusOutOfCollapsed(Node);
    if (FUpdateCount > 0)
        return;
    if (FStore.IsVisible(Node)) {
        Refresh();
        if (Expand && TreeOptions.AutoOptions.Contains(toAutoScrollOnExpand))
            AutoScrollOnExpand(Node);
    }
    emit NodeExpandedChanged(Node);
}

void TVirtualStringTree::FullExpand(PVirtualNode Node)
{
    const PVirtualNode Top = Node ? Node : FStore.Root();
    FStore.FullExpand(Top);
    ForgetRows();
    if (FUpdateCount > 0)
        return;
    Refresh();
    if (Node && FStore.IsVisible(Node) && TreeOptions.AutoOptions.Contains(toAutoScrollOnExpand))
        AutoScrollOnExpand(Node);
    NotifyStructure();
}

void TVirtualStringTree::FullCollapse(PVirtualNode Node)
{
    const PVirtualNode Top = Node ? Node : FStore.Root();
    FStore.FullCollapse(Top);
    ForgetRows();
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

void TVirtualStringTree::SetFocusedNode(PVirtualNode Node)
{
    ChangeFocus(Node);
    if (FFocused && FUpdateCount == 0)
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
