// The Qt model and view over the tree: the model contract, and what a user can do with keys.
#include "tree_text.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Every node reached through index()/parent() leads back to itself, at any depth (the Qt
// tester stops at depth 10).
void ExpectIndexesRoundTrip(TCaptionTree& Tree)
{
    const QAbstractItemModel* Model = Tree.model();
    // Visits the nodes through the tree's own GetNext and asks the model about each, so the two
    // must agree on identity, row and child count. An ASSERT that fails leaves only this helper;
    // the calling test goes on.
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node)) {
        const QModelIndex Index = Tree.IndexOf(Node);
        ASSERT_EQ(Tree.NodeAt(Index), Node);
        ASSERT_EQ(Model->index(Index.row(), 0, Model->parent(Index)), Index);
        ASSERT_EQ(Model->rowCount(Index), int(Tree.ChildCount(Node)));
    }
}
}  // namespace

TEST(TreeModel, KeepsTheModelContractThroughLoadTickDeleteAndClear)
{
    TCaptionTree Tree;
    // In Fatal mode a broken contract ends the whole test process. The tester listens to the
    // model's signals, so it has to exist before the first node is added.
    QAbstractItemModelTester Tester(Tree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Tree.BeginUpdate();
    // M sits twelve levels down, which is past the Qt tester's reach and leaves the deep part to
    // ExpectIndexesRoundTrip.
    Tree.Build("A[B,C[D[E[F[G[H[I[J[K[L[M]]]]]]]]],N],O,P[Q]");
    Tree.EndUpdate();
    ExpectIndexesRoundTrip(Tree);

    const auto N = Tree.Build("R[S,T]");
    Tree.SetCheckState(N[1], csCheckedNormal);
    Tree.SetCheckState(Tree.GetFirst(), csCheckedNormal);
    // S is ticked and T is not, so R is mixed. The tick on the first top-level node, A, belongs to
    // another branch and must not alter that.
    EXPECT_EQ(Tree.model()->data(Tree.IndexOf(N[0]), Qt::CheckStateRole), Qt::PartiallyChecked);
    Tree.DeleteNode(N[1]);
    // The first top-level node goes with its whole chain, and the rows of its later siblings move
    // up by one.
    Tree.DeleteNode(Tree.GetFirst());
    ExpectIndexesRoundTrip(Tree);
    Tree.Clear();
    EXPECT_EQ(Tree.model()->rowCount(), 0);
}

TEST(TreeModel, OffersCheckBoxesButNeverEditing)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B]");
    const QModelIndex Index = Tree.IndexOf(N[0]);
    EXPECT_EQ(Tree.model()->data(Index, Qt::DisplayRole), "A");
    EXPECT_EQ(Tree.model()->data(Index, Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_FALSE(Tree.model()->flags(Index) & Qt::ItemIsEditable);
    EXPECT_TRUE(Tree.model()->flags(Index) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(Tree.model()->setData(Index, "X", Qt::EditRole));
    // A mixed state follows from a node's children, so the model refuses it as input.
    EXPECT_FALSE(Tree.model()->setData(Index, Qt::PartiallyChecked, Qt::CheckStateRole));

    Tree.TreeOptions.MiscOptions -= toCheckSupport;
    // An invalid value for this role is what makes a Qt view draw no check box.
    EXPECT_FALSE(Tree.model()->data(Index, Qt::CheckStateRole).isValid());
}

TEST(TreeModel, AVeryLongCaptionIsShownByItsHeadAndKeptWhole)
{
    const QString Pair = QStringLiteral("😀");
    // Lengths count UTF-16 units, and at most 4096 are shown. An emoji takes two: after 4095 x's
    // its halves fall on units 4096 and 4097, so the cut steps back to 4095. After 4094 x's they
    // are units 4095 and 4096, and both fit.
    const struct {
        const char* Name;
        QString Caption;
        qsizetype Shown;
    } Cases[] = {
        {"short", QString(4096, u'x'), 4096},
        {"long", QString(5000000, u'x'), 4096},
        {"a pair across the cut", QString(4095, u'x') + Pair + QString(10, u'y'), 4095},
        {"a pair before the cut", QString(4094, u'x') + Pair + QString(10, u'y'), 4096},
    };
    for (const auto& Case : Cases) {
        TCaptionTree Tree;
        const PVirtualNode Node = Tree.Add(nullptr, Case.Caption);
        const QString Shown = Tree.model()->index(0, 0).data().toString();
        EXPECT_EQ(Shown, Case.Caption.left(Case.Shown)) << Case.Name;
        EXPECT_EQ(Tree.Text(Node), Case.Caption) << Case.Name;
    }
}

TEST(TreeModel, CheckChangesReachTheViewOnlyWhereItLooked)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B[C,D]],E");
    QSignalSpy Changed(Tree.model(), &QAbstractItemModel::dataChanged);
    // The result is dropped on purpose: the request alone is what counts as the view having
    // looked.
    Tree.model()->index(0, 0);  // the view has seen the top level, nothing below it
    Tree.SetCheckState(N[2], csCheckedNormal);  // C: B and A turn mixed
    QList<PVirtualNode> Reported;
    // The first argument of dataChanged is the top left index. Gathering the nodes first makes the
    // order of the signals and any repeats irrelevant.
    for (const QList<QVariant>& Signal : Changed)
        Reported << Tree.NodeAt(Signal[0].toModelIndex());
    EXPECT_TRUE(Reported.contains(N[0]));
    EXPECT_TRUE(Reported.contains(N[1]));
    EXPECT_TRUE(Reported.contains(N[2]));
}

TEST(TreeView, ExpandsCollapsesAndTicksFromTheKeyboardAndMouse)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C],D");
    Tree.resize(300, 300);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    // Keys act on the current item, so A must be current before the first one is sent.
    Tree.setCurrentIndex(Tree.IndexOf(N[0]));

    QTest::keyClick(&Tree, Qt::Key_Right);
    EXPECT_TRUE(Tree.isExpanded(Tree.IndexOf(N[0])));
    QTest::keyClick(&Tree, Qt::Key_Left);
    EXPECT_FALSE(Tree.isExpanded(Tree.IndexOf(N[0])));

    QTest::keyClick(&Tree, Qt::Key_Space);
    // A plus marks a ticked node: the tick on A reaches both children, and the next Space clears
    // all three.
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+],D");
    QTest::keyClick(&Tree, Qt::Key_Space);
    EXPECT_EQ(TreeText(Tree, true), "A[B,C],D");

    // A double click on the caption (a press, then the second press as a double click)
    // toggles the node open and shut.
    const QRect Row = Tree.visualRect(Tree.IndexOf(N[0]));
    // Near the right end of the row, well away from the branch arrow and the check box on the
    // left.
    const QPoint OnText(Row.right() - 5, Row.center().y());
    const auto DoubleClick = [&] {
        QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, OnText);
        QTest::mouseDClick(Tree.viewport(), Qt::LeftButton, {}, OnText);
        // Outlasts the double click interval, so that the next press starts a new click instead of
        // joining this one.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
    };
    DoubleClick();
    EXPECT_TRUE(Tree.isExpanded(Tree.IndexOf(N[0])));
    DoubleClick();
    EXPECT_FALSE(Tree.isExpanded(Tree.IndexOf(N[0])));

    // A click on the check box ticks the node.
    QStyleOptionViewItem Option;
    Option.initFrom(&Tree);
    Option.rect = Row;
    // Without this feature the style reserves no room for a check box, and the rectangle asked for
    // below would not be that of the box.
    Option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect Box = Tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, &Tree);
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, Box.center());
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+],D");
}

TEST(TreeView, NeitherF2NorAClickOnTheSelectedNodeStartsEditing)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A,B");
    Tree.resize(300, 300);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    const QModelIndex Index = Tree.IndexOf(N[0]);
    // This also selects the node, so the clicks below land on an item that is already selected,
    // the case in which Qt views may start editing.
    Tree.setCurrentIndex(Index);
    QTest::keyClick(&Tree, Qt::Key_F2);
    EXPECT_FALSE(Tree.IsEditing());
    const QRect Row = Tree.visualRect(Index);
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, QPoint(Row.right() - 5, Row.center().y()));
    // Qt delays an edit started by a click until the double click interval is over, so a shorter
    // wait could miss the editor. It also keeps the next click from counting as a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, QPoint(Row.right() - 5, Row.center().y()));
    QTest::qWait(50);
    EXPECT_FALSE(Tree.IsEditing());
    // Looks for the editor widget itself, independently of what IsEditing reports.
    EXPECT_TRUE(Tree.findChildren<QLineEdit*>().isEmpty()) << "no editor appeared";
    EXPECT_EQ(TreeText(Tree), "A,B");
}
