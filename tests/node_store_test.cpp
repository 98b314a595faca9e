// The node arena: linking, moving, freeing, and structures far deeper than any stack.
#include "tree_text.h"

#include "platform/tree/node_store.h"

#include <gtest/gtest.h>

TEST(NodeStore, LinksStayConsistentThroughUnlinkAttachAndFree)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C[D,E],F],G");  // A B C D E F G
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());

    const TNodeIndex Slot = Store.Unlink(N[2]);  // C with D, E
    EXPECT_EQ(TreeText(Tree), "A[B,F],G");
    EXPECT_EQ(N[5]->Index, 1u);

    Store.Attach(Slot, N[6]);  // under G
    EXPECT_EQ(TreeText(Tree), "A[B,F],G[C[D,E]]");
    EXPECT_EQ(Tree.GetNodeLevel(N[3]), 2u);

    Store.Attach(Store.Unlink(N[2]), N[0], N[0]->FirstChild ? Store.FirstChild(N[0]) : nullptr);
    EXPECT_EQ(TreeText(Tree), "A[C[D,E],B,F],G");
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node))
        EXPECT_EQ(Store.At(Store.SlotOf(Node)), Node);

    Store.Free(Store.Unlink(N[2]));
    EXPECT_EQ(TreeText(Tree), "A[B,F],G");
    EXPECT_EQ(Store.Count(), 4u);
    // Freed slots are reused.
    Tree.Add(N[6], "H");
    EXPECT_EQ(TreeText(Tree), "A[B,F],G[H]");
    EXPECT_EQ(Store.Count(), 5u);
}

TEST(NodeStore, ChildAtFindsEveryRowInAnyOrder)
{
    TCaptionTree Tree;
    for (int i = 0; i < 1000; ++i)
        Tree.Add(nullptr, QString::number(i));
    const TNodeStore& Store = Tree.Store();
    for (std::uint32_t Row : {0u, 999u, 500u, 501u, 499u, 3u, 998u, 250u})
        EXPECT_EQ(Tree.Text(Store.ChildAt(Store.Root(), Row)), QString::number(Row));
    EXPECT_EQ(Store.ChildAt(Store.Root(), 1000), nullptr);
}

TEST(NodeStore, MillionLevelChainIsBuiltMovedAndTornDownWithoutRecursion)
{
    TCaptionTree Tree;
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (int i = 0; i < 1'000'000; ++i)
        Node = Tree.AddChild(Node);
    Tree.EndUpdate();
    EXPECT_EQ(Tree.GetNodeLevel(Node), 999'999u);

    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    const PVirtualNode Top = Tree.GetFirst();
    const PVirtualNode Second = Store.FirstChild(Top);
    Store.Attach(Store.Unlink(Second), Store.Root());  // the chain below the top, re-levelled
    EXPECT_EQ(Tree.GetNodeLevel(Node), 999'998u);

    Store.Free(Store.Unlink(Second));
    EXPECT_EQ(Store.Count(), 1u);
    Tree.Clear();
    EXPECT_EQ(Store.Count(), 0u);
}
