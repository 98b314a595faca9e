// A chain a million levels deep, through everything a user can do with it: expand it all,
// tick it, untick it, clear it. Nothing on the way may recurse per level.
#include "tree_assertions.h"
#include "tree_text.h"

#include "platform/tree/check_tracking.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr unsigned Depth = 1000000;

// The chain, built inside one update bracket; returns its deepest node.
PVirtualNode BuildChain(TCaptionTree& Tree)
{
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (unsigned Level = 0; Level < Depth; ++Level)
        Node = Tree.Add(Node, QString::number(Level));
    Tree.EndUpdate();
    return Node;
}

}  // namespace

// Shown, with the first hundred levels open, then ticked, unticked, cleared and rebuilt.
TEST(DeepTree, AMillionLevelChainTicksUnticksAndClears)
{
    TCaptionTree Tree;
    Tree.resize(300, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    const PVirtualNode Deepest = BuildChain(Tree);
    ASSERT_EQ(Tree.GetNodeLevel(Deepest), Depth - 1);
    QModelIndex Open = Tree.model()->index(0, 0);
    for (int Level = 0; Level < 100; ++Level, Open = Tree.model()->index(0, 0, Open))
        Tree.expand(Open);
    QApplication::processEvents();

    const QModelIndex Top = Tree.model()->index(0, 0);
    Tree.model()->setData(Top, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(Deepest->CheckState, csCheckedNormal);
    Tree.SetCheckState(Deepest, csUncheckedNormal);
    EXPECT_EQ(Tree.GetFirst()->CheckState, csUncheckedNormal);  // every parent has this one child
    EXPECT_TRUE(TreeIsSound(Tree));
    QApplication::processEvents();

    Tree.Clear();
    EXPECT_EQ(Tree.TotalCount(), 0u);
    EXPECT_EQ(Tree.model()->rowCount(), 0);
    BuildChain(Tree);  // and once more, left for the tree's destructor to tear down
}

// Built by a paste, opened as far as the view can lay out (the levels below stay closed and
// keep working), ticked, copied, cut and pasted back, cleared.
TEST(DeepTree, AMillionLevelChainPastedExpandedTickedCopiedCutAndPastedBack)
{
    TCaptionTree Source;
    BuildChain(Source);
    Source.setCurrentIndex(Source.IndexOf(Source.GetFirst()));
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
    PVirtualNode LastOpen = Tree.GetFirst();
    while (unsigned(LastOpen->Level) + 1 < TVirtualStringTree::MaxExpandedLevel)
        LastOpen = Tree.GetFirstChild(LastOpen);
    const PVirtualNode FirstClosed = Tree.GetFirstChild(LastOpen);

    Tree.setCurrentIndex(Tree.model()->index(0, 0));
    QTest::keyClick(&Tree, Qt::Key_Asterisk, Qt::ShiftModifier);  // opens everything below
    QApplication::processEvents();
    EXPECT_TRUE(Tree.isExpanded(Tree.IndexOf(LastOpen)));
    EXPECT_FALSE(Tree.isExpanded(Tree.IndexOf(FirstClosed)));
    Tree.setExpanded(Tree.IndexOf(FirstClosed), true);  // a click on its branch, say
    EXPECT_FALSE(Tree.isExpanded(Tree.IndexOf(FirstClosed)));

    QTest::keyClick(&Tree, Qt::Key_Space);  // ticks the whole chain
    EXPECT_EQ(Deepest->CheckState, csCheckedNormal);
    EXPECT_TRUE(TreeIsSound(Tree));

    QTest::keyClick(&Tree, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&Tree, Qt::Key_X, Qt::ControlModifier);
    Tree.setCurrentIndex({});
    QTest::keyClick(&Tree, Qt::Key_V, Qt::ControlModifier);  // the cut chain moves to the top level
    EXPECT_EQ(Tree.TotalCount(), std::size_t(Depth));
    EXPECT_EQ(Tree.GetFirst()->CheckState, csCheckedNormal);
    EXPECT_EQ(Deepest->Level, Depth - 1);
    QApplication::processEvents();

    Tree.Clear();
    EXPECT_EQ(Tree.TotalCount(), 0u);
}
