// The node arena: linking, moving, freeing, and structures far deeper than any stack.
#include "tree_assertions.h"
#include "tree_text.h"

#include "platform/tree/nodes/node_store.h"
#include "platform/tree/nodes/tree_invariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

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

// A new child's parent link is the parent's slot, found from the nodes made last at each level:
// that must hold for levels that share a place in that record (64 apart), under nodes made long
// before, and after a Clear, whose new chunks may lie where the old ones did under other slots.
TEST(NodeStore, ChildrenNameTheirParentAtAnyLevelAndAfterAClear)
{
    TNodeStore Store;
    for (int Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE(Round);
        // Each round gives the same levels other slots: Round top-level nodes go first.
        for (int Top = 0; Top < Round; ++Top)
            Store.AddChild(Store.Root());
        std::vector<PVirtualNode> Chain{Store.AddChild(Store.Root())};
        while (Chain.size() < 140)
            Chain.push_back(Store.AddChild(Chain.back()));
        std::vector<std::pair<PVirtualNode, PVirtualNode>> Children;  // child, parent
        for (const std::size_t Level : {2u, 66u, 130u, 2u, 139u, 75u, 11u, 66u})
            Children.emplace_back(Store.AddChild(Chain[Level]), Chain[Level]);
        for (const auto& [Child, Parent] : Children)
            EXPECT_EQ(Store.Parent(Child), Parent);
        QString Why;
        ASSERT_TRUE(TreeInvariantsHold(Store, &Why)) << Why.toStdString();
        Store.Clear();
    }
}

// A node data type set while the store holds no node, after PrepareChild made room for one of
// the old size, takes slots of its own size: the room made for the old one goes.
TEST(NodeStore, ADataTypeSetAfterATrialChunkGetsSlotsOfItsSize)
{
    struct TWide {
        char Bytes[200] = {};
    };
    TNodeStore Store;
    Store.PrepareChild(Store.Root());  // a chunk for the default data's slots
    Store.SetDataType(TNodeDataType::Of<TWide>());
    // Far past where the old chunk's room ends at the new slot size.
    for (int i = 0; i < 100'000; ++i) {
        auto* Data = static_cast<TWide*>(Store.Data(Store.AddChild(Store.Root())));
        Data->Bytes[sizeof Data->Bytes - 1] = char(i);
    }
    QString Why;
    EXPECT_TRUE(TreeInvariantsHold(Store, &Why)) << Why.toStdString();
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

namespace {

// The shown nodes by a plain walk: pre-order, skipping what collapsed nodes hold.
std::vector<PVirtualNode> ShownByWalk(const TNodeStore& Store)
{
    std::vector<PVirtualNode> Rows;
    const TVirtualNode* Root = Store.Root();
    for (PVirtualNode Node = Store.FirstChild(Root); Node;) {
        Rows.push_back(Node);
        Node = Node->Expanded ? Store.FirstChild(Node) : Store.NextOutsideSubtree(Node, Root);
    }
    return Rows;
}

// Rows, row numbers and stepping agree with the plain walk, asked in a scattered order so
// the cursors are exercised from every side.
testing::AssertionResult RowsAgreeWithWalk(const TNodeStore& Store, std::mt19937& Random)
{
    const std::vector<PVirtualNode> Rows = ShownByWalk(Store);
    if (Store.VisibleCount() != Rows.size())
        return testing::AssertionFailure() << Store.VisibleCount() << " rows counted, " << Rows.size() << " shown";
    std::vector<std::uint32_t> Order(Rows.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::shuffle(Order.begin(), Order.end(), Random);
    for (const std::uint32_t Row : Order) {
        if (Store.NodeAtRow(Row) != Rows[Row])
            return testing::AssertionFailure() << "NodeAtRow(" << Row << ")";
        if (Store.RowOf(Rows[Row]) != Row)
            return testing::AssertionFailure() << "RowOf row " << Row;
        if (!Store.IsVisible(Rows[Row]))
            return testing::AssertionFailure() << "row " << Row << " is not visible";
        if (Store.NextVisible(Rows[Row]) != (Row + 1 < Rows.size() ? Rows[Row + 1] : nullptr))
            return testing::AssertionFailure() << "NextVisible of row " << Row;
        if (Store.PrevVisible(Rows[Row]) != (Row ? Rows[Row - 1] : nullptr))
            return testing::AssertionFailure() << "PrevVisible of row " << Row;
    }
    if (Store.NodeAtRow(std::uint32_t(Rows.size())) != nullptr)
        return testing::AssertionFailure() << "a row past the end";
    // Hidden nodes have no row, and asking leaves them hidden.
    std::size_t Hidden = 0;
    for (const TVirtualNode* Node = Store.FirstChild(Store.Root()); Node; Node = Store.NextInSubtree(Node, Store.Root())) {
        if (std::find(Rows.begin(), Rows.end(), Node) != Rows.end())
            continue;
        ++Hidden;
        if (Store.RowOf(Node) != TNodeStore::NoRow || Store.IsVisible(Node) || Store.IsVisible(Node))
            return testing::AssertionFailure() << "a hidden node has a row";
    }
    if (Hidden + Rows.size() != Store.Count())
        return testing::AssertionFailure() << "nodes lost between shown and hidden";
    if (Store.RowOf(nullptr) != TNodeStore::NoRow || Store.RowOf(Store.Root()) != TNodeStore::NoRow ||
        Store.IsVisible(nullptr) || Store.IsVisible(Store.Root()))
        return testing::AssertionFailure() << "nullptr or the root has a row";
    if (Store.LastVisible() != (Rows.empty() ? nullptr : Rows.back()))
        return testing::AssertionFailure() << "LastVisible";
    return testing::AssertionSuccess();
}

// The captions of the rows a plain walk shows, comma-separated.
QString ShownCaptions(TCaptionTree& Tree)
{
    QStringList Captions;
    for (PVirtualNode Node : ShownByWalk(Tree.Store()))
        Captions << Tree.Text(Node);
    return Captions.join(u',');
}

}  // namespace

TEST(NodeStoreRows, ExpansionIsKeptInTheNodesAndRemembered)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C[D]],E");
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    const auto Shown = [&] { return ShownCaptions(Tree); };
    struct TStep {
        const char* Action;
        std::function<void()> Do;
        const char* Rows;
    };
    const TStep Steps[] = {
        {"start", [] {}, "A,E"},
        {"expand A", [&] { Store.SetExpanded(N[0], true); }, "A,B,C,E"},
        {"expand a leaf", [&] { Store.SetExpanded(N[1], true); }, "A,B,C,E"},
        {"expand C", [&] { Store.SetExpanded(N[2], true); }, "A,B,C,D,E"},
        {"collapse A", [&] { Store.SetExpanded(N[0], false); }, "A,E"},
        {"expand A again: C stays open", [&] { Store.SetExpanded(N[0], true); }, "A,B,C,D,E"},
        {"delete D: C has nothing to show", [&] { Tree.DeleteNode(N[3]); }, "A,B,C,E"},
        {"a child for C: C stays shut", [&] { Tree.Add(N[2], "F"); }, "A,B,C,E"},
        {"full collapse", [&] { Store.FullCollapse(Store.Root()); }, "A,E"},
        {"full expand A", [&] { Store.FullExpand(N[0]); }, "A,B,C,F,E"},
        {"move C under E", [&] { Store.Attach(Store.Unlink(N[2]), N[4]); }, "A,B,E"},
        {"expand E: C came with its own expansion", [&] { Store.SetExpanded(N[4], true); }, "A,B,E,C,F"},
    };
    std::mt19937 Random(1);
    for (const TStep& Step : Steps) {
        Step.Do();
        EXPECT_EQ(Shown(), QString::fromLatin1(Step.Rows)) << Step.Action;
        EXPECT_TRUE(TreeIsSound(Tree)) << Step.Action;
        EXPECT_TRUE(RowsAgreeWithWalk(Store, Random)) << Step.Action;
    }
}

// Random edits against the plain walk. "Wide" keeps many short runs of rows (top-level nodes
// with a hidden child each, and moves that scatter slots), so the index splits and joins
// its blocks; "deep" nests most new nodes under the last one.
TEST(NodeStoreRows, RandomChangesKeepEveryCountAndRow)
{
    struct TCase {
        const char* Name;
        unsigned Seed;
        int Steps;
        int TopLevelPercent;  // of new nodes
        bool ChildForEachTop;
    };
    const TCase Cases[] = {
        {"mixed", 20261214, 3000, 10, false},
        {"wide", 7, 1500, 100, true},
        {"deep", 11, 2000, 2, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::mt19937 Random(Case.Seed);
        TCaptionTree Tree;
        TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
        std::vector<PVirtualNode> Nodes;
        const auto Pick = [&]() -> PVirtualNode {
            return Nodes.empty() ? nullptr
                                 : Nodes[std::uniform_int_distribution<std::size_t>(0, Nodes.size() - 1)(Random)];
        };
        const auto Forget = [&](PVirtualNode Top) {
            std::erase_if(Nodes, [&](PVirtualNode Node) {
                for (PVirtualNode Up = Node; Up; Up = Store.Parent(Up))
                    if (Up == Top)
                        return true;
                return false;
            });
        };
        const auto Percent = [&] { return std::uniform_int_distribution<int>(0, 99)(Random); };
        for (int Step = 0; Step < Case.Steps; ++Step) {
            const int Action = std::uniform_int_distribution<int>(0, 10)(Random);
            const PVirtualNode Node = Pick();
            if (Action <= 3 || !Node) {
                const PVirtualNode Parent = Percent() < Case.TopLevelPercent ? nullptr
                                            : Case.TopLevelPercent < 5 && !Nodes.empty() ? Nodes.back()
                                                                                         : Node;
                Nodes.push_back(Tree.Add(Parent, QString::number(Step)));
                if (Case.ChildForEachTop && !Parent)
                    Nodes.push_back(Tree.Add(Nodes.back(), QString::number(Step)));
            } else if (Action <= 5) {
                Store.SetExpanded(Node, !Node->Expanded);
            } else if (Action == 6) {
                Forget(Node);
                Tree.DeleteNode(Node);
            } else if (Action == 7) {
                PVirtualNode Target = Pick();
                for (PVirtualNode Up = Target; Up; Up = Store.Parent(Up))
                    if (Up == Node)
                        Target = nullptr;  // never into its own subtree
                const PVirtualNode Parent = Target ? Target : Store.Root();
                const std::uint32_t Children = Store.ChildCount(Parent);
                const std::uint32_t At = std::uniform_int_distribution<std::uint32_t>(0, Children)(Random);
                const PVirtualNode Before = At < Children ? Store.ChildAt(Parent, At) : nullptr;
                if (Before != Node)
                    Store.Attach(Store.Unlink(Node), Parent, Before);
            } else if (Action == 8) {
                Store.FullExpand(Step % 3 ? Node : Store.Root());
            } else if (Action == 9) {
                Store.FullCollapse(Step % 3 ? Node : Store.Root());
            } else {
                // A subtree built detached, then attached under a random node.
                const TNodeIndex Top = Store.AddDetached();
                const PVirtualNode Child = Store.AddChild(Store.At(Top));
                Store.AddChild(Child);
                Store.SetExpanded(Store.At(Top), Step % 2);
                Store.Attach(Top, Node);
                Nodes.push_back(Store.At(Top));
            }
            ASSERT_TRUE(TreeIsSound(Tree)) << "step " << Step;
            if (Step % 50 == 0 || Step + 100 > Case.Steps) {
                ASSERT_TRUE(RowsAgreeWithWalk(Store, Random)) << "step " << Step;
            }
        }
    }
}

TEST(NodeStoreRows, MillionLevelChainExpandsFullyAndFindsItsDeepestRow)
{
    TCaptionTree Tree;
    PVirtualNode Deepest = nullptr;
    for (int i = 0; i < 1'000'000; ++i)
        Deepest = Tree.AddChild(Deepest);
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    EXPECT_EQ(Store.VisibleCount(), 1u);
    EXPECT_FALSE(Store.IsVisible(Deepest));

    Store.FullExpand(Store.Root());
    EXPECT_EQ(Store.VisibleCount(), 1'000'000u);
    EXPECT_EQ(Store.RowIndex().RunCount(), 1u);
    EXPECT_EQ(Store.LastVisible(), Deepest);
    EXPECT_EQ(Store.NodeAtRow(999'999), Deepest);
    EXPECT_EQ(Store.RowOf(Deepest), 999'999u);
    EXPECT_EQ(Store.PrevVisible(Store.NextVisible(Store.FirstVisible())), Store.FirstVisible());
    EXPECT_TRUE(TreeIsSound(Tree));

    // Collapsing in the middle hides the lower half; the top's collapse hides all but one row.
    PVirtualNode Middle = Store.NodeAtRow(500'000);
    Store.SetExpanded(Middle, false);
    EXPECT_EQ(Store.VisibleCount(), 500'001u);
    EXPECT_EQ(Store.LastVisible(), Middle);
    Store.FullCollapse(Store.FirstVisible());
    EXPECT_EQ(Store.VisibleCount(), 1u);
    EXPECT_TRUE(TreeIsSound(Tree));
}

TEST(NodeStoreRows, FlatMillionAnswersRowsDirectly)
{
    TCaptionTree Tree;
    Tree.BeginUpdate();
    for (int i = 0; i < 1'000'000; ++i)
        Tree.AddChild(nullptr);
    Tree.EndUpdate();
    const TNodeStore& Store = Tree.Store();
    EXPECT_EQ(Store.VisibleCount(), 1'000'000u);
    for (const std::uint32_t Row : {0u, 999'999u, 500'000u, 12u})
        EXPECT_EQ(Store.RowOf(Store.NodeAtRow(Row)), Row);
    EXPECT_EQ(Store.RowIndex().RunCount(), 1u);  // a load's rows are consecutive slots
}

// Rows appended at the end wait as one run before the index takes them: they are answered
// meanwhile, a run that continues the index's last one counts as part of it, and any other
// change of rows hands them over first.
TEST(NodeStoreRows, RowsAppendedAtTheEndAnswerBeforeAndAfterTheIndexTakesThem)
{
    TCaptionTree Tree;
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    const auto RunsSeen = [&] {
        std::size_t Runs = 0;
        Store.RowIndex().ForEachRun([&](TNodeIndex, std::uint32_t) { ++Runs; });
        return Runs;
    };
    const auto N = Tree.Build("A,B,C");  // slots 1-3: one appended run
    struct TStep {
        const char* Action;
        std::function<void()> Do;
        const char* Rows;
        std::size_t Runs;
    };
    const TStep Steps[] = {
        {"appended", [] {}, "A,B,C", 1},
        {"a hidden child: no row", [&] { Tree.Add(N[0], "D"); }, "A,B,C", 1},
        {"a top node after a gap in the slots", [&] { Tree.Add(nullptr, "E"); }, "A,B,C,E", 2},
        {"a row in the middle", [&] { Store.SetExpanded(N[0], true); }, "A,D,B,C,E", 4},
        {"the next slot at the end continues the last run", [&] { Tree.Add(nullptr, "F"); }, "A,D,B,C,E,F", 4},
        {"rows go from the middle", [&] { Store.SetExpanded(N[0], false); }, "A,B,C,E,F", 2},
        {"everything collapsed and indexed again", [&] { Store.FullCollapse(Store.Root()); }, "A,B,C,E,F", 2},
        {"and expanded", [&] { Store.FullExpand(Store.Root()); }, "A,D,B,C,E,F", 4},
        {"a node moved to the end", [&] { Store.Attach(Store.Unlink(N[1]), Store.Root()); }, "A,D,C,E,F,B", 5},
    };
    std::mt19937 Random(3);
    for (const TStep& Step : Steps) {
        Step.Do();
        EXPECT_EQ(ShownCaptions(Tree), QString::fromLatin1(Step.Rows)) << Step.Action;
        EXPECT_EQ(Store.RowIndex().RunCount(), Step.Runs) << Step.Action;
        EXPECT_EQ(RunsSeen(), Step.Runs) << Step.Action;
        EXPECT_TRUE(TreeIsSound(Tree)) << Step.Action;
        EXPECT_TRUE(RowsAgreeWithWalk(Store, Random)) << Step.Action;
    }
}

// A load of top nodes that have children appends a run per top node: the waiting rows span
// several of the index's blocks and are answered from them mid-load, across the index, and
// after each way of handing them over.
TEST(NodeStoreRows, ManyAppendedRunsAnswerMidLoadAndAfterTheIndexTakesThem)
{
    TCaptionTree Tree;
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    std::mt19937 Random(5);
    std::vector<PVirtualNode> Tops;
    const auto Check = [&](const char* When) {
        std::size_t Runs = 0;
        Store.RowIndex().ForEachRun([&](TNodeIndex, std::uint32_t) { ++Runs; });
        EXPECT_EQ(Store.RowIndex().RunCount(), Runs) << When;
        EXPECT_TRUE(TreeIsSound(Tree)) << When;
        EXPECT_TRUE(RowsAgreeWithWalk(Store, Random)) << When;
    };
    Tree.BeginUpdate();
    Tops.push_back(Tree.Add(nullptr, "I"));
    Tree.Add(Tops[0], "J");
    Store.SetExpanded(Tops[0], true);  // indexed rows before the appended ones
    for (int Top = 0; Top < 200; ++Top) {
        Tops.push_back(Tree.Add(nullptr, QStringLiteral("T%1").arg(Top)));
        Tree.Add(Tops.back(), QStringLiteral("c%1").arg(Top));  // hidden: the next top starts a run
        if (Top % 70 == 0)
            Check("mid-load");
    }
    Tree.EndUpdate();
    EXPECT_GE(Store.RowIndex().RunCount(), 200u);
    Check("loaded");
    const struct {
        const char* Action;
        std::function<void()> Do;
    } Steps[] = {
        {"a freed slot reused at the end: the slots would fall",
         [&] {
             Store.Free(Store.Unlink(Store.FirstChild(Tops[3])));
             Tree.Add(nullptr, "U");
         }},
        {"more top nodes after it", [&] { Tree.Add(Tree.Add(nullptr, "V"), "w"); }},
        {"a row in the middle", [&] { Store.SetExpanded(Tops[100], true); }},
        {"more top nodes, then rows go from the middle",
         [&] {
             for (int Top = 0; Top < 80; ++Top)
                 Tree.Add(Tree.Add(nullptr, "X"), "y");
             Store.SetExpanded(Tops[100], false);
         }},
    };
    for (const auto& Step : Steps) {
        Step.Do();
        Check(Step.Action);
    }
}

// Collapsing everything leaves the top-level nodes as the rows, as runs of consecutive slots
// broken wherever a top node has children: enough of them that the rows come from more than one
// buffer of the sweep and from a slab, whether the top nodes' slots follow their order or not
// (then the links give them), and the slab's blocks go through edits of the index afterwards.
TEST(NodeStoreRows, CollapseAllLeavesTheTopLevelNodesAsRowsInEveryRunOfSlots)
{
    TCaptionTree Tree;
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    std::mt19937 Random(11);
    constexpr std::uint32_t TopCount = 300'000;
    std::vector<PVirtualNode> Tops;
    Tree.BeginUpdate();
    for (std::uint32_t i = 0; i < TopCount; ++i) {
        Tops.push_back(Tree.AddChild(nullptr));
        if (Random() % 2)
            Tree.AddChild(Tree.AddChild(Tops.back()));
    }
    Tree.EndUpdate();
    const auto TopsAreTheRows = [&](const char* When) {
        EXPECT_EQ(Store.VisibleCount(), TopCount) << When;
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const std::uint32_t Row = Random() % TopCount;
            EXPECT_EQ(Store.NodeAtRow(Row), Tops[Row]) << When;
            EXPECT_EQ(Store.RowOf(Tops[Row]), Row) << When;
        }
        EXPECT_EQ(Store.LastVisible(), Tops.back()) << When;
        EXPECT_TRUE(TreeIsSound(Tree)) << When;  // every row against a walk of the shown nodes
    };
    Store.FullExpand(Store.Root());
    Store.FullCollapse(Store.Root());
    EXPECT_GT(Store.RowIndex().RunCount(), 256u);
    TopsAreTheRows("in pool order");

    Store.SetExpanded(Tops[1000], true);
    Store.SetExpanded(Tops[2000], true);
    Store.SetExpanded(Tops[1000], false);
    EXPECT_TRUE(TreeIsSound(Tree));

    Store.Attach(Store.Unlink(Tops.back()), Store.Root(), Tops.front());
    std::rotate(Tops.rbegin(), Tops.rbegin() + 1, Tops.rend());
    Store.FullExpand(Store.Root());
    Store.FullCollapse(Store.Root());
    TopsAreTheRows("out of pool order");
}

// Asking for a hidden node's row answers "no row" and changes nothing: the node stays hidden,
// in the store and in the tree that remembers recent rows.
TEST(NodeStoreRows, AHiddenNodeHasNoRowAndStaysHidden)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B[C]],D");
    const TNodeStore& Store = Tree.Store();
    for (const PVirtualNode Hidden : {N[1], N[2]}) {
        EXPECT_EQ(Tree.RowOf(Hidden), TNodeStore::NoRow);
        EXPECT_FALSE(Tree.IsVisible(Hidden));
        EXPECT_FALSE(Store.IsVisible(Hidden));
    }
    EXPECT_EQ(Tree.RowOf(nullptr), TNodeStore::NoRow);
    EXPECT_EQ(Tree.RowOf(N[3]), 1u);
    Tree.SetExpanded(N[0], true);  // B shows; C stays under the closed B
    EXPECT_EQ(Tree.RowOf(N[1]), 1u);
    EXPECT_EQ(Tree.RowOf(N[2]), TNodeStore::NoRow);
    EXPECT_FALSE(Tree.IsVisible(N[2]));
    EXPECT_EQ(Tree.RowOf(N[3]), 2u);
    EXPECT_TRUE(TreeIsSound(Tree));
}

// Expanding everything takes one backward pass over the pool while the pool is in pre-order,
// and the walk of the links otherwise: after a move, and while a detached subtree (which the
// walk cannot reach) exists.
TEST(NodeStoreRows, ExpandAllGivesTheSameRowsWhateverThePoolOrder)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B[C],D],E[F]");
    TNodeStore& Store = const_cast<TNodeStore&>(Tree.Store());
    const auto Shown = [&] { return ShownCaptions(Tree); };
    std::mt19937 Random(5);
    Store.FullExpand(Store.Root());  // in pre-order
    EXPECT_EQ(Shown(), "A,B,C,D,E,F");
    EXPECT_TRUE(TreeIsSound(Tree));
    EXPECT_TRUE(RowsAgreeWithWalk(Store, Random));

    Store.FullCollapse(Store.Root());
    const TNodeIndex Detached = Store.AddDetached();
    Store.AddChild(Store.At(Detached));
    Store.FullExpand(Store.Root());
    EXPECT_EQ(Shown(), "A,B,C,D,E,F");
    EXPECT_FALSE(Store.At(Detached)->Expanded);  // left as it was
    Store.Attach(Detached, N[5]);  // under the leaf F: no row yet
    EXPECT_EQ(Store.VisibleCount(), 6u);
    EXPECT_TRUE(TreeIsSound(Tree));

    Store.Attach(Store.Unlink(N[4]), Store.Root(), N[0]);  // E first: out of pool order
    Store.FullCollapse(Store.Root());
    Store.FullExpand(Store.Root());
    EXPECT_EQ(Store.VisibleCount(), 8u);
    EXPECT_TRUE(TreeIsSound(Tree));
    EXPECT_TRUE(RowsAgreeWithWalk(Store, Random));
}
