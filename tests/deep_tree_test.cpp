// Chains far deeper than any stack, through everything a user can do with them: expand them all,
// go to the end and look, tick, move them under one another, clear. Nothing may recurse per level.
#include "tree_assertions.h"
#include "tree_text.h"

#include "platform/tree/nodes/check_tracking.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr unsigned Depth = 1000000;

// A chain of Levels nodes under Parent, built with AddChild; returns its deepest node.
PVirtualNode BuildChain(TCaptionTree& Tree, unsigned Levels, PVirtualNode Parent = nullptr, const QString& Prefix = {})
{
    Tree.BeginUpdate();
    PVirtualNode Node = Parent;
    for (unsigned Level = 0; Level < Levels; ++Level)
        Node = Tree.Add(Node, Prefix + QString::number(Level));
    Tree.EndUpdate();
    return Node;
}

void ExpectInvariants(TCaptionTree& Tree)
{
    EXPECT_TRUE(TreeIsSound(Tree));
}

// The deepest node is on screen where the focus is: its row in the viewport, its box too.
void ExpectShown(TCaptionTree& Tree, PVirtualNode Node)
{
    const QRect Viewport = Tree.viewport()->rect();
    EXPECT_TRUE(Viewport.contains(Tree.GetDisplayRect(Node).topLeft())) << Tree.horizontalScrollBar()->value();
    EXPECT_TRUE(Viewport.contains(Tree.CheckBoxRect(Node)));
    EXPECT_EQ(Tree.GetNodeAt(Tree.CheckBoxRect(Node).center()), Node);
}

}  // namespace

TEST(DeepTree, AMillionLevelChainExpandsFullyGoesToItsEndIsPaintedThereAndCollapses)
{
    TCaptionTree Tree;
    Tree.resize(225, 387);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    const PVirtualNode Deepest = BuildChain(Tree, Depth);
    ASSERT_EQ(Tree.GetNodeLevel(Deepest), Depth - 1);
    Tree.SetFocusedNode(Tree.GetFirst());

    QTest::keyClick(&Tree, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(Tree.VisibleCount(), Depth);
    QTest::keyClick(&Tree, Qt::Key_End);
    EXPECT_EQ(Tree.FocusedNode(), Deepest);
    ExpectShown(Tree, Deepest);
    const QImage Painted = Tree.viewport()->grab().toImage();
    EXPECT_FALSE(Painted.isNull());
    QTest::keyClick(&Tree, Qt::Key_Up);
    EXPECT_EQ(Tree.FocusedNode(), Tree.NodeParent(Deepest));
    QTest::keyClick(&Tree, Qt::Key_Right);
    EXPECT_EQ(Tree.FocusedNode(), Deepest);

    QTest::keyClick(&Tree, Qt::Key_Space);  // ticks the deepest node: every parent has this one child
    EXPECT_EQ(Tree.GetFirst()->CheckState, csCheckedNormal);
    Tree.FullCollapse();
    EXPECT_EQ(Tree.VisibleCount(), 1u);
    EXPECT_EQ(Tree.FocusedNode(), Tree.GetFirst());
    EXPECT_FALSE(Tree.grab().isNull());
    ExpectInvariants(Tree);

    Tree.Clear();
    EXPECT_EQ(Tree.TotalCount(), 0u);
    EXPECT_EQ(Tree.VisibleCount(), 0u);
    BuildChain(Tree, Depth);  // and once more, left for the tree's destructor to tear down
}

// Built by a paste, opened by Shift+8 to the bottom, ticked, copied, cut and pasted back.
TEST(DeepTree, AMillionLevelChainPastedExpandedTickedCopiedCutAndPastedBack)
{
    TCaptionTree Source;
    BuildChain(Source, Depth);
    Source.SetFocusedNode(Source.GetFirst());
    Source.CopyToClipboard();

    TCaptionTree Tree;
    Tree.resize(300, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    ASSERT_TRUE(Tree.PasteFromClipboard());
    ASSERT_EQ(Tree.TotalCount(), std::size_t(Depth));
    PVirtualNode Deepest = Tree.GetFirst();
    while (Deepest->FirstChild)
        Deepest = Tree.GetFirstChild(Deepest);
    EXPECT_EQ(Tree.Text(Deepest), QString::number(Depth - 1));

    Tree.SetFocusedNode(Tree.GetFirst());
    QTest::keyClick(&Tree, Qt::Key_Asterisk, Qt::ShiftModifier);  // opens everything below
    EXPECT_TRUE(Tree.IsVisible(Deepest));
    EXPECT_TRUE(Tree.Expanded(Tree.NodeParent(Deepest)));

    QTest::keyClick(&Tree, Qt::Key_Space);  // ticks the whole chain
    EXPECT_EQ(Deepest->CheckState, csCheckedNormal);
    EXPECT_TRUE(CheckStatesConsistent(Tree.Store()));

    QTest::keyClick(&Tree, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&Tree, Qt::Key_X, Qt::ControlModifier);
    Tree.SetFocusedNode(nullptr);
    QTest::keyClick(&Tree, Qt::Key_V, Qt::ControlModifier);  // the cut chain moves to the top level
    EXPECT_EQ(Tree.TotalCount(), std::size_t(Depth));
    EXPECT_EQ(Tree.GetFirst()->CheckState, csCheckedNormal);
    EXPECT_EQ(Deepest->Level, Depth - 1);
    EXPECT_FALSE(Tree.grab().isNull());
    ExpectInvariants(Tree);
    Tree.Clear();
    EXPECT_EQ(Tree.TotalCount(), 0u);
}

// Three expanded chains of 9,000 levels, moved one under the next: once by a drop onto the
// deepest node, once by cut and paste; then shown at their deepest.
TEST(DeepTree, ExpandedDeepChainsMovedUnderOneAnotherArePainted)
{
    constexpr unsigned Levels = 9000;
    TCaptionTree Tree;
    Tree.resize(225, 387);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    const PVirtualNode DeepestA = BuildChain(Tree, Levels, nullptr, "a");
    const PVirtualNode DeepestB = BuildChain(Tree, Levels, nullptr, "b");
    const PVirtualNode DeepestC = BuildChain(Tree, Levels, nullptr, "c");
    const PVirtualNode B = Tree.GetNextSibling(Tree.GetFirst());
    const PVirtualNode C = Tree.GetNextSibling(B);
    Tree.FullExpand();
    EXPECT_EQ(Tree.VisibleCount(), 3 * Levels);

    // B dragged by its row and dropped onto A's deepest node.
    TVirtualStringTree::SetDragRunner([&](QDrag& Drag) {
        Tree.ScrollIntoView(DeepestA);
        const QPoint At = Tree.GetDisplayRect(DeepestA).center();
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(At, Actions, Drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Enter);
        QDragMoveEvent Move(At, Actions, Drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Move);
        QDropEvent Drop(At, Actions, Drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Drop);
        EXPECT_EQ(Drop.dropAction(), Qt::MoveAction);
    });
    Tree.SetFocusedNode(B);
    const QPoint From = Tree.GetDisplayRect(B).center();
    QTest::mousePress(Tree.viewport(), Qt::LeftButton, {}, From);
    QTest::mouseMove(Tree.viewport(), From + QPoint(30, 5));
    QTest::mouseMove(Tree.viewport(), From + QPoint(60, 10));
    QTest::mouseRelease(Tree.viewport(), Qt::LeftButton, {}, From + QPoint(60, 10));
    TVirtualStringTree::SetDragRunner(nullptr);
    ASSERT_EQ(Tree.NodeParent(B), DeepestA);
    EXPECT_EQ(DeepestB->Level, 2 * Levels - 1);
    EXPECT_FALSE(Tree.grab().isNull());

    // C cut and pasted under B's deepest node.
    Tree.SetFocusedNode(C);
    QTest::keyClick(&Tree, Qt::Key_X, Qt::ControlModifier);
    Tree.SetFocusedNode(DeepestB);
    QTest::keyClick(&Tree, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Tree.NodeParent(C), DeepestB);
    EXPECT_EQ(DeepestC->Level, 3 * Levels - 1);
    EXPECT_EQ(Tree.VisibleCount(), Levels);  // each landed under a closed leaf
    Tree.SetFocusedNode(Tree.GetFirst());
    QTest::keyClick(&Tree, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(Tree.VisibleCount(), 3 * Levels);

    QTest::keyClick(&Tree, Qt::Key_End);
    EXPECT_EQ(Tree.FocusedNode(), DeepestC);
    ExpectShown(Tree, DeepestC);
    EXPECT_FALSE(Tree.grab().isNull());
    QTest::keyClick(&Tree, Qt::Key_Home);
    EXPECT_FALSE(Tree.grab().isNull());  // shallow rows, deep ones off to the side
    ExpectInvariants(Tree);
}
