// Tri-state tracking: ticks carry down to the subtree and up as mixed or common states.
#include "tree_text.h"

#include "platform/tree/nodes/check_tracking.h"

#include <gtest/gtest.h>

namespace {
struct TTickCase {
    const char* Tree;
    std::vector<std::pair<int, TCheckState>> Ticks;  // pre-order node number, new state
    const char* Expected;
};
}  // namespace

TEST(CheckTracking, TicksFollowTheTriStateRules)
{
    const TCheckState On = csCheckedNormal, Off = csUncheckedNormal;
    const TTickCase Cases[] = {
        {"A[B,C[D,E]]", {{0, On}}, "A+[B+,C+[D+,E+]]"},                     // a parent ticks its subtree
        {"A[B,C]", {{1, On}}, "A~[B+,C]"},                                   // one of two children: mixed
        {"A[B,C]", {{1, On}, {2, On}}, "A+[B+,C+]"},                         // all children: the parent too
        {"A[B,C]", {{1, On}, {1, Off}}, "A[B,C]"},                           // untick: back to unchecked
        {"A[B[C[D]]],E", {{3, On}}, "A+[B+[C+[D+]]],E"},                    // an only child carries up
        {"A[B[C,D]],E", {{2, On}}, "A~[B~[C+,D]],E"},                       // mixed climbs
        {"A[B,C[D,E]]", {{0, On}, {3, Off}}, "A~[B+,C~[D,E+]]"},
        {"A[B,C[D,E]]", {{0, On}, {3, Off}, {0, On}}, "A+[B+,C+[D+,E+]]"},  // a mixed parent ticks all
        {"A[B,C[D,E]]", {{3, On}, {0, Off}}, "A[B,C[D,E]]"},
    };
    for (const TTickCase& Case : Cases) {
        TCaptionTree Tree;
        const auto Nodes = Tree.Build(Case.Tree);
        for (const auto& [Number, State] : Case.Ticks)
            Tree.SetCheckState(Nodes[Number], State);
        EXPECT_EQ(TreeText(Tree, true), Case.Expected) << Case.Tree;
        EXPECT_TRUE(CheckStatesConsistent(Tree.Store())) << Case.Tree;
    }
}

TEST(CheckTracking, StructureChangesKeepParentsInLine)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C]");
    Tree.SetCheckState(N[1], csCheckedNormal);
    EXPECT_EQ(TreeText(Tree, true), "A~[B+,C]");
    Tree.DeleteNode(N[2]);  // the unchecked child goes: A is all checked
    EXPECT_EQ(TreeText(Tree, true), "A+[B+]");
    Tree.Add(N[0], "D");  // a child of a ticked node is born ticked
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,D+]");
    EXPECT_TRUE(CheckStatesConsistent(Tree.Store()));

    const auto M = Tree.Build("E[F[H,I]]");
    Tree.SetCheckState(M[2], csCheckedNormal);
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,D+],E~[F~[H+,I]]");
    Tree.DeleteNode(M[1]);  // E, mixed, loses its only child: a leaf is never mixed
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,D+],E");
}

TEST(CheckTracking, TickingTheTopOfADeepChainReachesTheBottom)
{
    TCaptionTree Tree;
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (int i = 0; i < 200'000; ++i)
        Node = Tree.AddChild(Node);
    Tree.EndUpdate();
    Tree.SetCheckState(Tree.GetFirst(), csCheckedNormal);
    EXPECT_EQ(Node->CheckState, csCheckedNormal);
    Tree.SetCheckState(Node, csUncheckedNormal);  // the leaf: every ancestor turns unchecked
    EXPECT_EQ(Tree.GetFirst()->CheckState, csUncheckedNormal);
    EXPECT_TRUE(CheckStatesConsistent(Tree.Store()));
}
