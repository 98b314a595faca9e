// Tri-state tracking over the node store, iteratively.
#include "platform/tree/nodes/check_tracking.h"

TCheckState DerivedCheckState(const TNodeStore& Store, const TVirtualNode* Node)
{
    const std::uint64_t Count = Store.ChildCount(Node);
    if (Count == 0)  // a leaf keeps its tick, but has nothing to be mixed about
        return Node->CheckState == csMixedNormal ? csUncheckedNormal : Node->CheckState;
    if (Node->ChildWeight == 0)
        return csUncheckedNormal;
    if (Node->ChildWeight == 2 * Count)
        return csCheckedNormal;
    return csMixedNormal;
}

// Walks up from Parent while the derived state differs from the shown one.
void SyncAncestors(TNodeStore& Store, PVirtualNode Parent)
{
    while (!Store.IsRoot(Parent)) {
        const TCheckState Derived = DerivedCheckState(Store, Parent);
        if (Derived == Parent->CheckState)
            return;
        const TCheckState Old = Parent->CheckState;
        Parent->CheckState = Derived;
        Parent = Store.Parent(Parent);
        Parent->ChildWeight += Derived - Old;  // modular arithmetic: a drop wraps and comes back
    }
}

void SetCheckStateTracked(TNodeStore& Store, PVirtualNode Node, TCheckState State)
{
    const TCheckState Old = Node->CheckState;
    if (Old == State)
        return;  // a consistent node at State has its whole subtree at State
    for (PVirtualNode Walk = Node; Walk;) {
        if (Walk != Node && Walk->CheckState == State) {
            Walk = Store.NextOutsideSubtree(Walk, Node);
            continue;
        }
        Walk->CheckState = State;
        Walk->ChildWeight = State * Store.ChildCount(Walk);
        Walk = Store.NextInSubtree(Walk, Node);
    }
    PVirtualNode Parent = Store.Parent(Node);
    Parent->ChildWeight += State - Old;
    SyncAncestors(Store, Parent);
}

bool CheckStatesConsistent(const TNodeStore& Store)
{
    const TVirtualNode* Root = Store.Root();
    for (const TVirtualNode* Node = Root; Node; Node = Store.NextInSubtree(Node, Root)) {
        std::uint32_t Weight = 0;
        for (const TVirtualNode* Child = Store.FirstChild(Node); Child; Child = Store.NextSibling(Child))
            Weight += Child->CheckState;
        if (Weight != Node->ChildWeight)
            return false;
        // Leaves included: a leaf may be ticked or not, but it is never mixed.
        if (Node != Root && DerivedCheckState(Store, Node) != Node->CheckState)
            return false;
    }
    return true;
}
