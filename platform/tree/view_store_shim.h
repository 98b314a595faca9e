// Throwaway: the store's expansion and row API in naive form (linear walks), until the node
// store keeps expansion and visible counts itself. Deleted once it does.
#pragma once

#include "node_store.h"

#include <cstdint>

// Works out which nodes show as rows, and at which row, by walking the node links afresh on each
// call, so counting rows or finding one takes time linear in the rows passed. The only state it
// sets is the ChildrenSeen bit, which serves here as the "open" flag. FirstVisible and NextVisible
// yield the rows in pre-order; VisibleCount, NodeAtRow and RowOf all count along that walk, so
// they share one numbering from 0. The function after the class checks links, levels and check
// states.
class TViewStore : public TNodeStore {
public:
    using TNodeStore::TNodeStore;

    // The bit alone is not enough: a node without children is never open, so callers may take a
    // child of an open node without a null check.
    bool Expanded(const TVirtualNode* Node) const { return Node->FirstChild && Node->ChildrenSeen; }
    void SetExpanded(PVirtualNode Node, bool Expand)
    {
        if (!IsRoot(Node) && Node->FirstChild)
            Node->ChildrenSeen = Expand;
    }
    void FullExpand(PVirtualNode Top) { SetAll(Top, true); }
    void FullCollapse(PVirtualNode Top) { SetAll(Top, false); }
    PVirtualNode Parent(const TVirtualNode* Node) const { return Node->Parent; }
    bool IsVisible(const TVirtualNode* Node) const
    {
        // The node's own state plays no part, and the walk stops below the hidden root, so
        // top-level nodes show whatever the root's bit holds.
        for (const TVirtualNode* Up = Node->Parent; Up && !IsRoot(Up); Up = Up->Parent)
            if (!Expanded(Up))
                return false;
        return Node->Parent != nullptr;
    }
    PVirtualNode FirstVisible() const { return FirstChild(Root()); }
    PVirtualNode LastVisible() const
    {
        PVirtualNode Node = LastChild(Root());
        while (Node && Expanded(Node))
            Node = LastChild(Node);
        return Node;
    }
    PVirtualNode NextVisible(const TVirtualNode* Node) const
    {
        if (Expanded(Node))
            return FirstChild(Node);
        return NextOutsideSubtree(Node, Root());
    }
    PVirtualNode PrevVisible(const TVirtualNode* Node) const
    {
        PVirtualNode Prev = PrevSibling(Node);
        // A first child's row comes right after its parent's; the first top-level node has no row
        // before it.
        if (!Prev)
            return IsRoot(Node->Parent) ? nullptr : Node->Parent;
        while (Expanded(Prev))
            Prev = LastChild(Prev);
        return Prev;
    }
    std::uint32_t VisibleCount() const
    {
        std::uint32_t Count = 0;
        for (PVirtualNode Node = FirstVisible(); Node; Node = NextVisible(Node))
            ++Count;
        return Count;
    }
    PVirtualNode NodeAtRow(std::uint32_t Row) const
    {
        PVirtualNode Node = FirstVisible();
        for (; Node && Row; --Row)
            Node = NextVisible(Node);
        return Node;
    }
    std::uint32_t RowOf(const TVirtualNode* Target) const
    {
        std::uint32_t Row = 0;
        for (PVirtualNode Node = FirstVisible(); Node && Node != Target; Node = NextVisible(Node))
            ++Row;
        return Row;
    }

private:
    void SetAll(PVirtualNode Top, bool Expand)
    {
        // Top and hidden descendants are set too, so after a full collapse, reopening a node shows
        // its children closed.
        for (PVirtualNode Node = Top; Node; Node = NextInSubtree(Node, Top))
            SetExpanded(Node, Expand);
    }
};

#include "check_tracking.h"

#include <QString>

// Throwaway as well: the store's own invariant check, in the same naive form.
inline bool TreeInvariantsHold(const TNodeStore& Store, QString* Why)
{
    const auto Fail = [&](const char* What) {
        if (Why)
            *Why = QString::fromLatin1(What);
        return false;
    };
    const auto& View = static_cast<const TViewStore&>(Store);
    const TVirtualNode* Root = Store.Root();
    for (const TVirtualNode* Node = Store.FirstChild(Root); Node; Node = Store.NextInSubtree(Node, Root)) {
        const TVirtualNode* Parent = View.Parent(Node);
        if (Node->Level != (Store.IsRoot(Parent) ? 0u : Parent->Level + 1))
            return Fail("a level is wrong");
        const TVirtualNode* Prev = Store.PrevSibling(Node);
        // After a sibling with Index 4 the node must have Index 5 and be that sibling's next; a
        // first child must have Index 0.
        if (Prev ? Prev->Index + 1 != Node->Index || Store.NextSibling(Prev) != Node : Node->Index != 0)
            return Fail("an index or sibling link is wrong");
        // Mixed can only come from children that differ, and a leaf has none.
        if (!Node->FirstChild && Node->CheckState == csMixedNormal)
            return Fail("a leaf is mixed");
    }
    if (!CheckStatesConsistent(Store))
        return Fail("check states disagree");
    return true;
}
