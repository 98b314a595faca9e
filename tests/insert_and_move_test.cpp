// Inserting read nodes and moving subtrees: the states new nodes start with, and refusals that
// say why and change nothing.
#include "tree_assertions.h"
#include "tree_text.h"

#include "platform/tree/nodes/check_tracking.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// One node of a node stream: a tri-state box in State, a one-letter caption, no user data.
QByteArray StreamNode(TCheckState State, char Caption, std::uint32_t Children)
{
    QByteArray Bytes = QByteArray::fromHex("01") + char(State) + QByteArray::fromHex("02000000") + Caption +
                       '\0' + QByteArray::fromHex("00000000");
    for (int Byte = 0; Byte < 4; ++Byte)
        Bytes += char(Children >> (8 * Byte) & 0xFF);
    return Bytes;
}

QByteArray Stream(const QByteArray& Nodes) { return QByteArray::fromHex("4c544e53 01000000 01000000") + Nodes; }

struct TArrivalCase {
    const char* Name;
    const char* Tree;
    std::vector<std::pair<int, TCheckState>> Ticks;  // pre-order node number, state
    int Target;                                      // pre-order node number; -1: top level
    QByteArray NodeStream;                           // pasted when not empty, else Text
    const char* Text;
    const char* Expected;
};

}  // namespace

TEST(InsertNodes, ArrivingNodesTakeTheirStatesByOneRule)
{
    const TCheckState On = csCheckedNormal, Mixed = csMixedNormal;
    const QByteArray MixedLeafBelowMixed = Stream(StreamNode(Mixed, 'P', 1) + StreamNode(Mixed, 'L', 0));
    const TArrivalCase Cases[] = {
        // A streamed leaf has nothing to be mixed about: it is read as unchecked.
        {"mixed leaf", "T", {}, 0, MixedLeafBelowMixed, nullptr, "T[P[L]]"},
        {"mixed leaf below a tick", "T", {{0, On}}, 0, MixedLeafBelowMixed, nullptr, "T[P[L]]"},
        {"mixed leaf at the top", "T", {}, -1, Stream(StreamNode(Mixed, 'L', 0)), nullptr, "T,L"},
        {"streamed ticks stay", "T", {}, 0, Stream(StreamNode(Mixed, 'P', 2) + StreamNode(On, 'L', 0) + StreamNode(Mixed, 'M', 0)), nullptr, "T~[P~[L+,M]]"},
        // Nodes without states start as AddChild's do: ticked below a ticked node.
        {"text below a tick", "T", {{0, On}}, 0, {}, "P\n\tQ\nR", "T+[P+[Q+],R+]"},
        {"text below a ticked leaf", "T[A,B]", {{1, On}}, 1, {}, "P", "T~[A+[P+],B]"},
        {"text below a mixed node", "T[A,B]", {{1, On}}, 0, {}, "P", "T~[A+,B,P]"},
        {"text at the top", "T", {{0, On}}, -1, {}, "P\n\tQ", "T+,P[Q]"},
    };
    for (const TArrivalCase& Case : Cases) {
        TCaptionTree Tree;
        const auto Nodes = Tree.Build(Case.Tree);
        for (const auto& [Number, State] : Case.Ticks)
            Tree.SetCheckState(Nodes[Number], State);
        QMimeData Data;
        if (Case.NodeStream.isEmpty())
            Data.setText(QString::fromUtf8(Case.Text));
        else
            Data.setData(NodeStreamMimeType, Case.NodeStream);
        QString Why;
        EXPECT_TRUE(Tree.InsertNodes(Data, Case.Target < 0 ? nullptr : Nodes[Case.Target], nullptr, &Why))
            << Case.Name << ": " << Why.toStdString();
        EXPECT_EQ(TreeText(Tree, true).toStdString(), Case.Expected) << Case.Name;
        EXPECT_TRUE(CheckStatesConsistent(Tree.Store())) << Case.Name;
    }
}

// Several top nodes arriving at once land in their order, at the place asked for, with every
// sibling numbered and every shown row where it belongs.
TEST(InsertNodes, SeveralTopNodesLandTogetherInTheirOrder)
{
    const struct {
        const char* Name;
        int Target, Before;  // pre-order node numbers; -1: top level, none
        bool ExpandTarget;
        const char* Expected;
    } Cases[] = {
        {"before the first", -1, 0, false, "P[Q],R,S,A[a1,a2],B,C"},
        {"before a middle one", -1, 3, false, "A[a1,a2],P[Q],R,S,B,C"},
        {"before the last", -1, 4, false, "A[a1,a2],B,P[Q],R,S,C"},
        {"after the last", -1, -1, false, "A[a1,a2],B,C,P[Q],R,S"},
        {"before a hidden child", 0, 2, false, "A[a1,P[Q],R,S,a2],B,C"},
        {"before a shown first child", 0, 1, true, "A[P[Q],R,S,a1,a2],B,C"},
        {"below a shown parent", 0, -1, true, "A[a1,a2,P[Q],R,S],B,C"},
        {"below a leaf", 4, -1, false, "A[a1,a2],B,C[P[Q],R,S]"},
    };
    for (const auto& Case : Cases) {
        TCaptionTree Tree;
        const auto Nodes = Tree.Build("A[a1,a2],B,C");
        const PVirtualNode Target = Case.Target < 0 ? nullptr : Nodes[Case.Target];
        if (Case.ExpandTarget)
            Tree.SetExpanded(Target, true);
        QMimeData Data;
        Data.setText(QStringLiteral("P\n\tQ\nR\nS"));
        QString Why;
        EXPECT_TRUE(Tree.InsertNodes(Data, Target, Case.Before < 0 ? nullptr : Nodes[Case.Before], &Why))
            << Case.Name << ": " << Why.toStdString();
        EXPECT_EQ(TreeText(Tree).toStdString(), Case.Expected) << Case.Name;
        EXPECT_TRUE(TreeIsSound(Tree)) << Case.Name;
        for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNextVisible(Node))
            EXPECT_EQ(Tree.NodeAtRow(Tree.RowOf(Node)), Node) << Case.Name << ": " << Tree.Text(Node).toStdString();
    }
}

TEST(InsertNodes, EveryRefusalIsFalseWithItsReasonAndChangesNothing)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("X[Y],Z");  // X Y Z
    Tree.SetCheckState(N[1], csCheckedNormal);
    const QString Before = TreeText(Tree, true);
    const auto Read = [](std::vector<std::uint32_t> Depths) {
        TStreamedNodes Nodes;
        for (const std::uint32_t Depth : Depths)
            Nodes.push_back({Depth, false, ctNone, csUncheckedNormal, QStringLiteral("n")});
        return Nodes;
    };
    struct TRefusal {
        const char* Name;
        TStreamedNodes Nodes;
        int Target, Before;  // pre-order node numbers; -1: none
        const char* Why;
    };
    const TRefusal Cases[] = {
        {"before a node of another parent", Read({0}), 0, 2, "the node to insert before is not a child of the target"},
        {"before the target itself", Read({0}), 0, 0, "the node to insert before is not a child of the target"},
        {"before a top node, into a node", Read({0}), -1, 1, "the node to insert before is not a child of the target"},
        {"a level skipped", Read({0, 2}), 0, -1, "the nodes skip a level"},
        {"no top node first", Read({1, 0}), 0, -1, "the nodes skip a level"},
    };
    for (const TRefusal& Case : Cases) {
        const PVirtualNode Target = Case.Target < 0 ? nullptr : N[Case.Target];
        const PVirtualNode BeforeNode = Case.Before < 0 ? nullptr : N[Case.Before];
        QString Why;
        EXPECT_FALSE(Tree.InsertStreamedNodes(Case.Nodes, Target, BeforeNode, &Why)) << Case.Name;
        EXPECT_EQ(Why.toStdString(), Case.Why) << Case.Name;
        // The same through the clipboard's entry point, where the nodes are read from text.
        QMimeData Data;
        Data.setText(WriteOutlineText(Case.Nodes));
        Why.clear();
        if (Case.Before >= 0) {
            EXPECT_FALSE(Tree.InsertNodes(Data, Target, BeforeNode, &Why)) << Case.Name;
            EXPECT_EQ(Why.toStdString(), Case.Why) << Case.Name;
        }
        EXPECT_EQ(TreeText(Tree, true), Before) << Case.Name;
        EXPECT_EQ(Tree.TotalCount(), 3u) << Case.Name;
    }
    EXPECT_TRUE(TreeIsSound(Tree));
}

TEST(MoveNode, EveryRefusalSaysItsOwnReasonAndChangesNothing)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B[C],D],Z");  // A B C D Z
    // The depth limit without millions of nodes: Z claims to lie as deep as a node can.
    const auto Level = N[4]->Level;
    N[4]->Level = MaxNodeLevel;
    struct TRefusal {
        const char* Name;
        int Node, Target, Before;  // pre-order node numbers; -1: none
        const char* Why;
    };
    const TRefusal Cases[] = {
        {"no node", -1, 0, -1, "there is no node to move"},
        {"onto itself", 1, 1, -1, "nodes cannot be moved into their own subtree"},
        {"into its subtree", 0, 2, -1, "nodes cannot be moved into their own subtree"},
        {"before a node of another parent", 2, 0, 2, "the node to insert before is not a child of the target"},
        {"too deep", 3, 4, -1, "the nodes would nest too deep"},
    };
    const QString Before = TreeText(Tree);
    for (const TRefusal& Case : Cases) {
        const auto At = [&](int Number) { return Number < 0 ? nullptr : N[Number]; };
        QString Why;
        EXPECT_FALSE(Tree.MoveNode(At(Case.Node), At(Case.Target), At(Case.Before), &Why)) << Case.Name;
        EXPECT_EQ(Why.toStdString(), Case.Why) << Case.Name;
        EXPECT_EQ(TreeText(Tree), Before) << Case.Name;
    }

    // A paste of cut nodes tells the user the same reason.
    TMessageRecorder Recorder;
    Tree.SetFocusedNode(N[3]);
    Tree.CutToClipboard();
    Tree.SetFocusedNode(N[4]);
    EXPECT_FALSE(Tree.PasteFromClipboard());
    EXPECT_EQ(Recorder.Messages, QStringList{"Cannot paste: the nodes would nest too deep."});
    N[4]->Level = Level;
    EXPECT_TRUE(Tree.PasteFromClipboard());
    EXPECT_EQ(TreeText(Tree), "A[B[C]],Z[D]");
    EXPECT_TRUE(TreeIsSound(Tree));
}
