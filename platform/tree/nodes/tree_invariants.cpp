// The node store's invariants, one pass over every node.
#include "platform/tree/nodes/tree_invariants.h"

#include "platform/tree/nodes/check_tracking.h"

namespace {

// Checks a whole node store from the root, stopping at the first broken rule. One pre-order walk
// compares each node's links, levels, weights and row counts with its children; a second walk
// follows the shown nodes in step with the row index. Failures return through Fail, which builds
// its message only when the caller passed Why; rules about the whole store report node 0.
bool Fail(QString* Why, const QString& Rule, std::size_t NodeNumber)
{
    if (Why)
        *Why = QStringLiteral("node %1 in pre-order: %2").arg(NodeNumber).arg(Rule);
    return false;
}

}  // namespace

bool TreeInvariantsHold(const TNodeStore& Store, QString* Why)
{
    const TVirtualNode* Root = Store.Root();
    // The root's zero Parent ends upward walks, while top-level nodes carry RootSlot instead.
    if (!Root->Expanded || Root->Parent != 0 || Root->Level != 0)
        return Fail(Why, QStringLiteral("the root is not an expanded node without a parent"), 0);
    std::size_t Reached = 0;  // the root is number 0
    for (const TVirtualNode* Node = Root; Node; Node = Store.NextInSubtree(Node, Root), ++Reached) {
        // The root is left out because RootSlot names no pool slot, so At must not be called with
        // it.
        if (Node != Root && Store.At(Store.SlotOf(Node)) != Node)
            return Fail(Why, QStringLiteral("its slot does not lead back to it"), Reached);
        // Top-level nodes share level 0 with the root, so adding one starts only below them.
        const std::uint32_t ChildLevel = Node == Root ? 0 : Node->Level + 1;
        std::uint32_t Count = 0;
        std::uint32_t Weight = 0;
        std::uint32_t ChildRows = 0;
        const TVirtualNode* Previous = nullptr;
        for (const TVirtualNode* Child = Store.FirstChild(Node); Child; Child = Store.NextSibling(Child)) {
            if (Store.Parent(Child) != Node)
                return Fail(Why, QStringLiteral("child %1 names another parent").arg(Count), Reached);
            if (Child->Index != Count)
                return Fail(Why, QStringLiteral("child %1 has index %2").arg(Count).arg(Child->Index), Reached);
            if (Child->Level != ChildLevel)
                return Fail(Why, QStringLiteral("child %1 has level %2, not %3").arg(Count).arg(Child->Level).arg(ChildLevel), Reached);
            // PrevSibling answers nullptr for a first child, whose link names the last one; that
            // link is checked after the loop.
            if (Previous && Store.PrevSibling(Child) != Previous)
                return Fail(Why, QStringLiteral("child %1's previous sibling is wrong").arg(Count), Reached);
            if (Child->CheckType > ctTriStateCheckBox)
                return Fail(Why, QStringLiteral("child %1 has an unknown check type").arg(Count), Reached);
            Weight += Child->CheckState;
            ChildRows += Child->VisibleCount;
            Previous = Child;
            ++Count;
        }
        // The first child's back link names the last child, which closes the ring.
        if (Previous && Store.LastChild(Node) != Previous)
            return Fail(Why, QStringLiteral("the first child's back link does not name the last child"), Reached);
        if (Weight != Node->ChildWeight)
            return Fail(Why, QStringLiteral("child weight %1, its children sum to %2").arg(Node->ChildWeight).arg(Weight), Reached);
        // The root stays expanded even in an empty store.
        if (Node != Root && Node->Expanded && Count == 0)
            return Fail(Why, QStringLiteral("expanded without children"), Reached);
        // Children keep their counts under a collapsed parent, so their sum counts only when Node
        // is expanded: a leaf (1) and a child counting 3 give 1 + 4 = 5 open, 1 closed.
        const std::uint32_t Rows = (Node == Root ? 0 : 1) + (Node->Expanded ? ChildRows : 0);
        if (Node->VisibleCount != Rows)
            return Fail(Why, QStringLiteral("row count %1, should be %2").arg(Node->VisibleCount).arg(Rows), Reached);
    }
    // Reached includes the root, which Count leaves out: an empty store reaches 1 and holds 0.
    if (Reached - 1 != Store.Count())
        return Fail(Why, QStringLiteral("%1 nodes reached, %2 live").arg(Reached - 1).arg(Store.Count()), Reached);
    if (const char* Rule = Store.RowIndex().BrokenRule())
        return Fail(Why, QStringLiteral("the row index: %1").arg(QLatin1String(Rule)), 0);
    // The index's rows are the shown nodes in pre-order, one by one.
    const TVirtualNode* Shown = Store.FirstChild(Root);
    std::uint32_t Row = 0;
    bool RowsAgree = true;
    // Each row must match the next shown node, so surplus rows fail once Shown is nullptr. A
    // collapsed node's subtree is stepped over; an expanded one has a first child, as checked
    // above.
    Store.RowIndex().ForEachRun([&](TNodeIndex First, std::uint32_t Length) {
        for (std::uint32_t i = 0; i < Length && RowsAgree; ++i, ++Row) {
            RowsAgree = Shown && Store.SlotOf(Shown) == First + i;
            if (RowsAgree)
                Shown = Shown->Expanded ? Store.FirstChild(Shown) : Store.NextOutsideSubtree(Shown, Root);
        }
    });
    if (!RowsAgree)
        return Fail(Why, QStringLiteral("the row index's row %1 is not the shown node there").arg(Row), 0);
    // A node left in Shown means the index ran out of rows too early.
    if (Shown || Row != Root->VisibleCount)
        return Fail(Why, QStringLiteral("the row index holds %1 rows, %2 are shown").arg(Row).arg(Root->VisibleCount), 0);
    if (!CheckStatesConsistent(Store))
        return Fail(Why, QStringLiteral("check states disagree (a parent with its children, or a mixed leaf)"), 0);
    return true;
}
