// The tree's own view: keys, clicks, geometry against a plain walk of the tree, scrolling,
// signals, tooltips and the update bracket.
#include "tree_assertions.h"
#include "tree_text.h"

#include "platform/tree/find/find_bar.h"
#include "platform/tree/find/tree_find.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A shown tree of a known size.
class ShownTree : public TCaptionTree {
public:
    explicit ShownTree(const QString& Text = {}, QSize Size = {300, 300})
    {
        Build(Text);
        resize(Size);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    // Opens the named nodes (comma-separated captions).
    void Open(const QString& Captions)
    {
        for (const QString& Caption : Captions.split(u',', Qt::SkipEmptyParts))
            SetExpanded(Find(Caption), true);
    }
    QString FocusText() { return FocusedNode() ? Text(FocusedNode()) : QStringLiteral("-"); }
};

void Click(TVirtualStringTree& Tree, QPoint At, bool Double = false)
{
    if (Double)
        QTest::mouseDClick(Tree.viewport(), Qt::LeftButton, {}, At);
    else
        QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, At);
}

// The rows as a plain walk of the tree sees them: pre-order, skipping closed subtrees.
std::vector<PVirtualNode> WalkedRows(TVirtualStringTree& Tree)
{
    std::vector<PVirtualNode> Rows;
    for (PVirtualNode Node = Tree.GetFirst(); Node;) {
        Rows.push_back(Node);
        if (Tree.Expanded(Node)) {
            Node = Tree.GetFirstChild(Node);
            continue;
        }
        while (Node != Tree.RootNode() && !Tree.GetNextSibling(Node))
            Node = Tree.NodeParent(Node);
        Node = Node == Tree.RootNode() ? nullptr : Tree.GetNextSibling(Node);
    }
    return Rows;
}

// Rows, hit testing and rectangles agree with the walk, for every node of the tree.
void ExpectGeometryAgrees(TCaptionTree& Tree, const char* When)
{
    SCOPED_TRACE(When);
    const std::vector<PVirtualNode> Rows = WalkedRows(Tree);
    ASSERT_EQ(Tree.VisibleCount(), Rows.size());
    PVirtualNode Next = Tree.GetFirstVisible();
    for (std::uint32_t Row = 0; Row < Rows.size(); ++Row) {
        const PVirtualNode Node = Rows[Row];
        ASSERT_EQ(Next, Node) << Row;
        ASSERT_EQ(Tree.NodeAtRow(Row), Node) << Row;
        ASSERT_EQ(Tree.RowOf(Node), Row);
        const QRect Rect = Tree.GetDisplayRect(Node);
        ASSERT_FALSE(Rect.isEmpty()) << Row;
        EXPECT_EQ(Tree.GetNodeAt(Rect.center()), Node) << Row;
        EXPECT_EQ(Rect.height(), Tree.DefaultNodeHeight());
        EXPECT_TRUE(Rect.contains(Tree.CheckBoxRect(Node))) << Row;
        EXPECT_EQ(Tree.ButtonRect(Node).isEmpty(), !Node->FirstChild) << Row;
        if (Node->FirstChild) {
            EXPECT_EQ(Tree.GetNodeAt(Tree.ButtonRect(Node).center()), Node) << Row;
        }
        Next = Tree.GetNextVisible(Node);
        if (Row > 0) {
            EXPECT_EQ(Tree.GetPreviousVisible(Node), Rows[Row - 1]);
        }
    }
    EXPECT_EQ(Next, nullptr);
    EXPECT_EQ(Tree.GetLastVisible(), Rows.empty() ? nullptr : Rows.back());
    EXPECT_EQ(Tree.NodeAtRow(std::uint32_t(Rows.size())), nullptr);
    std::size_t Hidden = 0;
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node)) {
        if (std::find(Rows.begin(), Rows.end(), Node) != Rows.end())
            continue;
        ++Hidden;
        EXPECT_FALSE(Tree.IsVisible(Node));
        EXPECT_TRUE(Tree.GetDisplayRect(Node).isEmpty());
        EXPECT_TRUE(Tree.CheckBoxRect(Node).isEmpty());
        EXPECT_TRUE(Tree.ButtonRect(Node).isEmpty());
    }
    EXPECT_EQ(Rows.size() + Hidden, Tree.TotalCount());
    // Below the last row there is no node.
    const QRect Last = Rows.empty() ? QRect(0, -1, 1, 1) : Tree.GetDisplayRect(Rows.back());
    EXPECT_EQ(Tree.GetNodeAt(QPoint(5, Last.bottom() + 2)), nullptr);
    EXPECT_TRUE(TreeIsSound(Tree));
}

}  // namespace

TEST(TreeView, KeysMoveTheFocusAndOpenAndCloseNodes)
{
    const struct {
        const char* Focus;  // "-": none
        const char* Open;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* ExpectedFocus;
        const char* ExpectedOpen;
    } Cases[] = {
        {"-", "", Qt::Key_Down, {}, "A", ""},
        {"-", "", Qt::Key_Up, {}, "A", ""},
        {"A", "", Qt::Key_Down, {}, "F", ""},
        {"A", "A", Qt::Key_Down, {}, "B", "A"},
        {"B", "A,B", Qt::Key_Down, {}, "C", "A,B"},
        {"D", "A,B", Qt::Key_Down, {}, "E", "A,B"},
        {"E", "A,B", Qt::Key_Up, {}, "D", "A,B"},
        {"A", "", Qt::Key_Up, {}, "A", ""},
        {"F", "", Qt::Key_Down, {}, "F", ""},
        {"F", "A,B", Qt::Key_Home, {}, "A", "A,B"},
        {"A", "A,B", Qt::Key_End, {}, "F", "A,B"},
        {"A", "A,F", Qt::Key_End, {}, "G", "A,F"},
        {"A", "", Qt::Key_Right, {}, "A", "A"},
        {"A", "A", Qt::Key_Right, {}, "B", "A"},
        {"C", "A,B", Qt::Key_Right, {}, "C", "A,B"},
        {"A", "A,B", Qt::Key_Left, {}, "A", "B"},
        {"B", "A", Qt::Key_Left, {}, "A", "A"},
        {"D", "A,B", Qt::Key_Left, {}, "B", "A,B"},
        {"A", "", Qt::Key_Left, {}, "A", ""},
        {"A", "", Qt::Key_Plus, Qt::KeypadModifier, "A", "A"},
        {"A", "A,B", Qt::Key_Minus, Qt::KeypadModifier, "A", "B"},
        {"A", "", Qt::Key_Asterisk, Qt::KeypadModifier, "A", "A,B"},
        {"F", "", Qt::Key_Asterisk, Qt::ShiftModifier, "F", "F"},
        {"-", "", Qt::Key_Asterisk, {}, "-", ""},
        {"E", "A,B", Qt::Key_F2, {}, "E", "A,B"},
        {"E", "A,B", Qt::Key_Return, {}, "E", "A,B"},
        // Type-ahead over the shown rows, from the row after the focus, wrapping round.
        {"A", "", Qt::Key_G, {}, "A", ""},
        {"A", "A,F", Qt::Key_G, {}, "G", "A,F"},
        {"G", "A,F", Qt::Key_A, {}, "A", "A,F"},
    };
    for (const auto& Case : Cases) {
        ShownTree Tree("A[B[C,D],E],F[G]");
        Tree.Open(Case.Open);
        Tree.SetFocusedNode(Tree.Find(Case.Focus));
        QTest::keyClick(&Tree, Qt::Key(Case.Key), Case.Modifiers);
        const QString Name = QStringLiteral("%1 from %2 with %3 open").arg(Case.Key, 0, 16).arg(Case.Focus, Case.Open);
        EXPECT_EQ(Tree.FocusText(), Case.ExpectedFocus) << Name.toStdString();
        EXPECT_EQ(Tree.ExpandedText(), Case.ExpectedOpen) << Name.toStdString();
        EXPECT_TRUE(Tree.Selected(Tree.FocusedNode()) || !Tree.FocusedNode());
    }
}

TEST(TreeView, PagesAndTypeAheadWalkTheRows)
{
    ShownTree Tree("", {200, 200});
    for (int i = 0; i < 100; ++i)
        Tree.Add(nullptr, QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0')));
    const int Page = Tree.viewport()->height() / Tree.DefaultNodeHeight();
    ASSERT_GT(Page, 2);
    QTest::keyClick(&Tree, Qt::Key_PageDown);
    EXPECT_EQ(Tree.RowOf(Tree.FocusedNode()), std::uint32_t(Page - 1));
    QTest::keyClick(&Tree, Qt::Key_PageDown);
    EXPECT_EQ(Tree.RowOf(Tree.FocusedNode()), std::uint32_t(2 * Page - 1));
    QTest::keyClick(&Tree, Qt::Key_End);
    EXPECT_EQ(Tree.FocusText(), "row 99");
    EXPECT_EQ(Tree.verticalScrollBar()->value(), 100 - Page);  // the focus is on screen
    QTest::keyClick(&Tree, Qt::Key_PageUp);
    EXPECT_EQ(Tree.RowOf(Tree.FocusedNode()), std::uint32_t(99 - Page));
    QTest::keyClick(&Tree, Qt::Key_PageDown);
    QTest::keyClick(&Tree, Qt::Key_PageDown);
    EXPECT_EQ(Tree.FocusText(), "row 99");

    // Typed quickly, characters add up to one search; after a pause a new one starts.
    QTest::keyClicks(&Tree, "row 4");
    EXPECT_EQ(Tree.FocusText(), "row 40");
    QTest::keyClicks(&Tree, "2");
    EXPECT_EQ(Tree.FocusText(), "row 42");
    EXPECT_GE(Tree.RowOf(Tree.FocusedNode()), std::uint32_t(Tree.verticalScrollBar()->value()));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(&Tree, "row 7");
    EXPECT_EQ(Tree.FocusText(), "row 70");
}

TEST(TreeView, ClicksOnTheBoxTheButtonTheCaptionAndBelowTheRows)
{
    ShownTree Tree("A[B,C],D");
    const PVirtualNode A = Tree.Find("A");

    Click(Tree, Tree.ButtonRect(A).center());
    EXPECT_EQ(Tree.ExpandedText(), "A");
    EXPECT_EQ(Tree.FocusedNode(), nullptr);  // the button opens, it does not select
    Click(Tree, Tree.CheckBoxRect(A).center());
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+],D");
    EXPECT_EQ(Tree.FocusedNode(), A);
    Click(Tree, Tree.CheckBoxRect(Tree.Find("B")).center());
    EXPECT_EQ(TreeText(Tree, true), "A~[B,C+],D");
    EXPECT_EQ(Tree.FocusText(), "B");
    QTest::keyClick(&Tree, Qt::Key_Up);
    QTest::keyClick(&Tree, Qt::Key_Space);  // mixed: ticked by Space
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+],D");
    QTest::keyClick(&Tree, Qt::Key_Space);
    EXPECT_EQ(TreeText(Tree, true), "A[B,C],D");

    const QRect D = Tree.GetDisplayRect(Tree.Find("D"));
    Click(Tree, QPoint(D.right() - 5, D.center().y()));
    EXPECT_EQ(Tree.FocusText(), "D");
    Click(Tree, QPoint(D.center().x(), D.bottom() + 10));  // the empty area below the rows
    EXPECT_EQ(Tree.FocusedNode(), nullptr);
    EXPECT_FALSE(Tree.Selected(Tree.Find("D")));

    // A double click on a caption toggles the node; on the box it is a second tick.
    const QPoint OnA(Tree.GetDisplayRect(A).right() - 5, Tree.GetDisplayRect(A).center().y());
    Click(Tree, OnA, true);
    EXPECT_EQ(Tree.ExpandedText(), "");
    Click(Tree, OnA, true);
    EXPECT_EQ(Tree.ExpandedText(), "A");
    Tree.TreeOptions.MiscOptions -= toToggleOnDblClick;
    Click(Tree, OnA, true);
    EXPECT_EQ(Tree.ExpandedText(), "A");

    // Collapsing the parent of the focused node moves the focus to it.
    Tree.SetFocusedNode(Tree.Find("C"));
    Click(Tree, Tree.ButtonRect(A).center());
    EXPECT_EQ(Tree.FocusedNode(), A);

    Tree.TreeOptions.MiscOptions -= toCheckSupport;
    EXPECT_TRUE(Tree.CheckBoxRect(A).isEmpty());
}

// On a scaled screen a press comes at a device pixel's position, which has a fraction. Every
// device pixel wholly inside a row, its box or its button hits that part of that row, and its
// tooltip is that row's: whether the event holds the position whole, or rounded to a logical
// pixel with the fraction kept only in its window position (as Qt 6.4's windows hand it over).
TEST(TreeView, EveryDevicePixelOfARowItsBoxAndItsButtonHitsThem)
{
    ShownTree Tree("A[B],C,D");
    const PVirtualNode A = Tree.Find("A"), C = Tree.Find("C"), D = Tree.Find("D");
    // Too long for their rows: each has its tooltip.
    Tree.Caption(A) = QString(200, u'a');
    Tree.Caption(C) = QString(200, u'c');
    QWidget* Viewport = Tree.viewport();
    bool Rounded = false;
    const auto Send = [&](QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        const QPointF Local = Rounded ? QPointF(At.toPoint()) : At;
        const QPointF InWindow = Rounded ? Viewport->mapTo(Tree.window(), At) : At;  // unrounded: as made without one
        QMouseEvent Event(Type, Local, InWindow, Viewport->mapToGlobal(At), Button, Buttons, {});
        QApplication::sendEvent(Viewport, &Event);
    };
    const auto Press = [&](QPointF At) {
        Send(QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, At, Qt::LeftButton, Qt::NoButton);
    };
    // The tooltip a pause at At brings: Qt gives it the last move's position, rounded.
    const auto TipAt = [&](QPointF At) {
        Send(QEvent::MouseMove, At, Qt::NoButton, Qt::NoButton);
        QHelpEvent Help(QEvent::ToolTip, At.toPoint(), Viewport->mapToGlobal(At.toPoint()));
        QApplication::sendEvent(Viewport, &Help);
        return QToolTip::text();
    };
    // The positions of the device pixels wholly inside [From, To) of the viewport's X (or Y)
    // axis, at Ratio. Device pixels start at the window's edge, not the viewport's: a viewport
    // 9 pixels in starts half a device pixel into one at 1.5.
    const QPoint Origin = Viewport->mapTo(Tree.window(), QPoint(0, 0));
    const auto DevicePixels = [&Origin](int From, int To, qreal Ratio, bool X = false) {
        const int In = X ? Origin.x() : Origin.y();
        std::vector<qreal> At;
        for (int Pixel = int(std::ceil((From + In) * Ratio)); (Pixel + 1) / Ratio <= To + In; ++Pixel)
            At.push_back(Pixel / Ratio - In);
        return At;
    };
    for (const bool Delivered : {false, true})
        for (const qreal Ratio : {1.25, 1.5, 1.75, 2.0}) {
            Rounded = Delivered;
            SCOPED_TRACE(::testing::Message() << "ratio " << Ratio << (Rounded ? ", rounded" : ", whole"));
            const QRect Row = Tree.GetDisplayRect(A), Box = Tree.CheckBoxRect(A), Button = Tree.ButtonRect(A);
            for (const qreal Y : DevicePixels(Row.top(), Row.bottom() + 1, Ratio)) {
                Tree.SetFocusedNode(D);
                Press({Row.right() - 5.0, Y});
                EXPECT_EQ(Tree.FocusedNode(), A) << "at y " << Y;
            }
            Tree.SetCheckState(A, csUncheckedNormal);
            int Ticks = 0;
            for (const qreal X : DevicePixels(Box.left(), Box.right() + 1, Ratio, true))
                for (const qreal Y : DevicePixels(Box.top(), Box.bottom() + 1, Ratio)) {
                    Press({X, Y});
                    EXPECT_EQ(Tree.CheckState(A) == csCheckedNormal, ++Ticks % 2 == 1) << "at " << X << "," << Y;
                }
            Tree.SetExpanded(A, false);
            int Opened = 0;
            for (const qreal X : DevicePixels(Button.left(), Button.right() + 1, Ratio, true))
                for (const qreal Y : {DevicePixels(Button.top(), Button.bottom() + 1, Ratio).front(),
                                      DevicePixels(Button.top(), Button.bottom() + 1, Ratio).back()}) {
                    Press({X, Y});
                    EXPECT_EQ(Tree.Expanded(A), ++Opened % 2 == 1) << "at " << X << "," << Y;
                }
            Tree.SetExpanded(A, false);  // C's row follows A's
            ASSERT_EQ(Row.bottom() + 1, Tree.GetDisplayRect(C).top());
            const qreal X = Row.center().x();
            EXPECT_TRUE(TipAt({X, DevicePixels(Row.top(), Row.bottom() + 1, Ratio).back()}).startsWith(u'a'));
            EXPECT_TRUE(TipAt({X, DevicePixels(Row.bottom() + 1, Row.bottom() + 1 + Row.height(), Ratio).front()}).startsWith(u'c'));
        }
    QToolTip::hideText();
}

TEST(TreeView, HitTestingAndRectanglesFollowTheRowsThroughEveryChange)
{
    for (const Qt::LayoutDirection Direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ShownTree Tree("", {220, 160});  // fewer rows than the tree shows: some lie off screen
        Tree.setLayoutDirection(Direction);
        Tree.Build("A[B[C,D[E]],F],G[H,I[J]],K");
        ExpectGeometryAgrees(Tree, "collapsed");
        Tree.FullExpand();
        ExpectGeometryAgrees(Tree, "all open");
        Tree.verticalScrollBar()->setValue(3);
        ExpectGeometryAgrees(Tree, "scrolled");
        Tree.SetExpanded(Tree.Find("B"), false);
        ExpectGeometryAgrees(Tree, "B closed");
        Tree.DeleteNode(Tree.Find("G"));
        ExpectGeometryAgrees(Tree, "G deleted");
        ASSERT_TRUE(Tree.MoveNode(Tree.Find("B"), Tree.Find("K")));
        ExpectGeometryAgrees(Tree, "B moved under K");
        ASSERT_TRUE(Tree.MoveNode(Tree.Find("F"), Tree.Find("A"), Tree.GetFirstChild(Tree.Find("A"))));
        ExpectGeometryAgrees(Tree, "F moved first");
        Tree.FullCollapse(Tree.Find("K"));
        ExpectGeometryAgrees(Tree, "K collapsed");
        Tree.horizontalScrollBar()->setValue(Tree.horizontalScrollBar()->maximum());
        ExpectGeometryAgrees(Tree, "scrolled sideways");
        Tree.Clear();
        ExpectGeometryAgrees(Tree, "cleared");
    }
}

TEST(TreeView, TheHorizontalRangeFollowsTheDeepestRowsAndTheFocus)
{
    ShownTree Tree("", {225, 200});
    PVirtualNode Node = nullptr;
    for (int Level = 0; Level < 60; ++Level)
        Node = Tree.Add(Node, QStringLiteral("level %1").arg(Level));
    EXPECT_EQ(Tree.horizontalScrollBar()->maximum(), 0);
    Tree.FullExpand();
    Tree.SetFocusedNode(Tree.GetFirst());
    QTest::keyClick(&Tree, Qt::Key_End);
    EXPECT_EQ(Tree.FocusedNode(), Node);
    const QRect Deepest = Tree.GetDisplayRect(Node);
    const QRect Viewport = Tree.viewport()->rect();
    EXPECT_TRUE(Viewport.contains(Tree.CheckBoxRect(Node))) << Tree.horizontalScrollBar()->value();
    EXPECT_TRUE(Viewport.contains(Tree.ButtonRect(Tree.NodeParent(Node)).center() + QPoint(0, Deepest.height())));
    EXPECT_GT(Tree.horizontalScrollBar()->maximum(), 50 * Tree.ButtonRect(Tree.GetFirst()).width());
    QTest::keyClick(&Tree, Qt::Key_Home);
    EXPECT_EQ(Tree.horizontalScrollBar()->value(), 0);
    EXPECT_LT(Tree.horizontalScrollBar()->maximum(), 20 * Tree.ButtonRect(Tree.GetFirst()).width());
}

// The horizontal bar takes a row's height from the viewport when it shows. Where the row it
// uncovers when it goes is the one that needs it, it must not come and go for ever (each change
// of its range queues the next, and the window flickers and never rests): at every height across
// a row's and at every top row, the bars settle.
TEST(TreeView, TheHorizontalBarSettlesWhereItWouldCoverTheRowThatNeedsIt)
{
    ShownTree Tree("", {200, 200});
    for (int i = 0; i < 30; ++i)
        Tree.Add(nullptr, QString::number(i));
    PVirtualNode Node = nullptr;
    for (int Level = 0; Level < 20; ++Level)
        Node = Tree.Add(Node, QStringLiteral("level %1").arg(Level));
    Tree.FullExpand();
    // A bar that keeps coming and going is held on after a while, or the events would never
    // be done with.
    int Changes = 0;
    QObject::connect(Tree.horizontalScrollBar(), &QScrollBar::rangeChanged, &Tree, [&] {
        if (++Changes == 50)
            Tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    });
    const auto Settle = [] {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    for (int Height = 180; Height < 180 + Tree.DefaultNodeHeight(); ++Height) {
        Tree.resize(200, Height);
        for (int Top = 0; Top <= Tree.verticalScrollBar()->maximum(); ++Top) {
            Tree.verticalScrollBar()->setValue(Top);
            Settle();
            Changes = 0;
            Settle();
            ASSERT_EQ(Changes, 0) << "height " << Height << ", top row " << Top;
            ASSERT_EQ(Tree.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "height " << Height << ", top row " << Top;
        }
    }
}

TEST(TreeView, AnExpandedNodeScrollsItsChildrenIntoView)
{
    for (const bool Option : {true, false}) {
        ShownTree Tree("", {200, 200});
        const int Page = Tree.viewport()->height() / Tree.DefaultNodeHeight();
        for (int i = 0; i < 40; ++i)
            Tree.Add(nullptr, QString::number(i));
        const PVirtualNode Parent = Tree.NodeAtRow(std::uint32_t(Page - 1));  // the bottom row
        PVirtualNode LastChild = nullptr;
        for (int i = 0; i < 3; ++i)
            LastChild = Tree.Add(Parent, QStringLiteral("child %1").arg(i));
        if (!Option)
            Tree.TreeOptions.AutoOptions -= toAutoScrollOnExpand;
        Tree.SetFocusedNode(Parent);
        ASSERT_EQ(Tree.verticalScrollBar()->value(), 0);
        QTest::keyClick(&Tree, Qt::Key_Right);
        const QRect Viewport = Tree.viewport()->rect();
        EXPECT_EQ(Viewport.contains(Tree.GetDisplayRect(LastChild)), Option);
        EXPECT_TRUE(Viewport.contains(Tree.GetDisplayRect(Parent)));
        EXPECT_EQ(Tree.verticalScrollBar()->value(), Option ? 3 : 0);
    }
}

TEST(TreeView, SignalsComeOncePerChangeAndOnceForABulkOne)
{
    ShownTree Tree("A[B[C]],D");
    QSignalSpy Focus(&Tree, &TVirtualStringTree::FocusChanged);
    QSignalSpy Expanded(&Tree, &TVirtualStringTree::NodeExpandedChanged);
    QSignalSpy Checked(&Tree, &TVirtualStringTree::CheckStateChanged);
    QSignalSpy Structure(&Tree, &TVirtualStringTree::StructureChanged);
    const PVirtualNode A = Tree.Find("A");

    Tree.SetFocusedNode(A);
    Tree.SetFocusedNode(A);
    Tree.SetExpanded(A, true);
    Tree.SetCheckState(A, csCheckedNormal);  // three nodes change, one signal
    EXPECT_EQ(Focus.count(), 1);
    EXPECT_EQ(Expanded.count(), 1);
    ASSERT_EQ(Checked.count(), 1);
    EXPECT_EQ(Checked[0][0].value<PVirtualNode>(), A);
    EXPECT_EQ(Structure.count(), 0);

    Tree.FullExpand();
    Tree.FullCollapse();
    EXPECT_EQ(Expanded.count(), 1);
    EXPECT_EQ(Structure.count(), 2);

    // The update bracket: no layout and no signals while open, one refresh as it closes.
    const int Range = Tree.verticalScrollBar()->maximum();
    Tree.BeginUpdate();
    for (int i = 0; i < 100; ++i)
        Tree.Add(nullptr, QString::number(i));
    Tree.FullExpand();
    Tree.SetCheckState(A, csUncheckedNormal);
    EXPECT_EQ(Tree.verticalScrollBar()->maximum(), Range);
    EXPECT_EQ(Structure.count(), 2);
    Tree.EndUpdate();
    EXPECT_GT(Tree.verticalScrollBar()->maximum(), Range);
    EXPECT_EQ(Structure.count(), 3);
    EXPECT_EQ(Checked.count(), 1);
    EXPECT_EQ(Expanded.count(), 1);
}

TEST(TreeView, AVeryLongCaptionIsShownByItsHeadAndKeptWhole)
{
    const QString Pair = QStringLiteral("😀");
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
        ShownTree Tree;
        const PVirtualNode Node = Tree.Add(nullptr, Case.Caption);
        EXPECT_EQ(Tree.DisplayText(Node), Case.Caption.left(Case.Shown)) << Case.Name;
        EXPECT_EQ(Tree.Text(Node), Case.Caption) << Case.Name;
        EXPECT_FALSE(Tree.grab().isNull()) << Case.Name;
    }
}

// Each style the system has draws the selected caption on a highlight (a style whose hint
// leaves the indentation plain still highlights the cell), and each row's own check box.
TEST(TreeView, EveryStyleShowsTheSelectedCaptionAndEachRowsOwnBox)
{
    const QString Original = QApplication::style()->name();
    const auto Restore = qScopeGuard([&] { QApplication::setStyle(Original); });
    for (const QString& Name : QStyleFactory::keys()) {
        SCOPED_TRACE(Name.toStdString());
        QApplication::setStyle(Name);  // the whole program's style, with its palette
        ShownTree Tree("A,Selected,C,D,E,F");
        Tree.activateWindow();
        Tree.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
        const std::vector<PVirtualNode> Rows = WalkedRows(Tree);
        for (std::size_t Row = 0; Row < Rows.size(); Row += 2)
            Tree.SetCheckState(Rows[Row], csCheckedNormal);
        Tree.SetFocusedNode(Rows[1]);
        const QImage Shot = Tree.viewport()->grab().toImage();
        const auto Part = [&](const QRect& Rect) {
            const qreal Scale = Shot.devicePixelRatio();
            return Shot.copy(QRect((QRectF(Rect).topLeft() * Scale).toPoint(), (QSizeF(Rect.size()) * Scale).toSize()));
        };

        for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
            for (std::size_t Other = Row + 1; Other < Rows.size(); ++Other) {
                if (Row == 1 || Other == 1)
                    continue;  // the selected row's box is on its highlight
                EXPECT_EQ(Part(Tree.CheckBoxRect(Rows[Row])) == Part(Tree.CheckBoxRect(Rows[Other])), Row % 2 == Other % 2)
                    << "rows " << Row << " and " << Other;
            }
        }

        // The caption "Selected" stands out from the background at the cell's far end (inside
        // the focus frame, which stands out anyway).
        QRect Caption = Tree.GetDisplayRect(Rows[1]);
        Caption.setLeft(Tree.CheckBoxRect(Rows[1]).right() + 1);
        const QImage Cell = Part(Caption.adjusted(2, 2, -2, -2));
        const int Background = qGray(Cell.pixel(Cell.width() - 3, Cell.height() / 2));
        int TextPixels = 0;
        for (int Y = 0; Y < Cell.height(); ++Y)
            for (int X = 0; X < Cell.width(); ++X)
                TextPixels += std::abs(qGray(Cell.pixel(X, Y)) - Background) > 96;
        EXPECT_GT(TextPixels, 30);
    }
}

// Captions are drawn by what they are now, whatever was measured before: a changed caption, a
// node in a removed one's place, and a new font look as in a tree that never showed the old.
TEST(TreeView, RowsShowTheirCaptionsAsTheyAreNotAsTheyWereMeasured)
{
    const QString Long = QString(60, u'w') + QStringLiteral("漢字😀");
    const struct {
        const char* Name;
        QString Before, After;
        bool Replace;    // the node removed and a new one added in its place
        int PointSize;   // the font afterwards; 0 for the same
    } Cases[] = {
        {"short to long", "short", Long, false, 0},
        {"long to short", Long, "short", false, 0},
        {"removed and replaced", "short", Long, true, 0},
        {"a larger font", "a caption that fits until it grows", "a caption that fits until it grows", false, 20},
    };
    // Built in one bracket, so the first measure is of the captions given.
    const auto Show = [](ShownTree& Tree, const QString& Text) {
        Tree.BeginUpdate();
        Tree.Build(Text);
        Tree.EndUpdate();
        QApplication::processEvents();
    };
    for (const auto& Case : Cases) {
        ShownTree Tree({}, {200, 100});
        Show(Tree, "A," + Case.Before);
        (void)Tree.viewport()->grab();  // measured and painted as it was
        PVirtualNode Node = Tree.GetNextSibling(Tree.GetFirst());
        if (Case.Replace) {
            Tree.DeleteNode(Node);
            Node = Tree.Add(nullptr, Case.After);
        } else {
            Tree.Caption(Node) = Case.After;
        }
        if (Case.PointSize) {
            QFont Font = Tree.font();
            Font.setPointSize(Case.PointSize);
            Tree.setFont(Font);
        }
        Tree.InvalidateNode(Node);

        ShownTree Fresh({}, {200, 100});
        Fresh.setFont(Tree.font());
        Show(Fresh, "A," + Case.After);
        EXPECT_TRUE(Tree.viewport()->grab().toImage() == Fresh.viewport()->grab().toImage()) << Case.Name;
    }
}

// A caption that does not fit shows in a tooltip, wrapped inside words where it has no spaces
// and kept within the screen: as much of it as the screen holds, the rest cut with "…".
TEST(TreeView, ACaptionThatDoesNotFitShowsInATooltipWithinTheScreen)
{
    const QString Markup = QStringLiteral("<b>not bold</b> ") + QString(200, u'x');
    ShownTree Tree("short," + QString(300, u'w') + "," + QString(100000, u'm') + ",Markup", {200, 200});
    Tree.Caption(Tree.Find("Markup")) = Markup;
    const auto ShownTip = []() -> QLabel* {
        for (QWidget* Widget : QApplication::topLevelWidgets())
            if (Widget->inherits("QTipLabel") && Widget->isVisible())
                return static_cast<QLabel*>(Widget);
        return nullptr;
    };
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNextSibling(Node)) {
        QToolTip::hideText();
        const QPoint At = Tree.GetDisplayRect(Node).center();
        QHelpEvent Help(QEvent::ToolTip, At, Tree.viewport()->mapToGlobal(At));
        QApplication::sendEvent(Tree.viewport(), &Help);
        const QString Caption = Tree.DisplayText(Node);
        SCOPED_TRACE(Caption.left(20).toStdString());
        if (Node == Tree.GetFirst()) {
            EXPECT_EQ(QToolTip::text(), QString());
            continue;
        }
        const QLabel* Tip = ShownTip();
        ASSERT_TRUE(Tip);
        EXPECT_TRUE(Tip->screen()->availableGeometry().contains(Tip->geometry()))
            << Tip->width() << "x" << Tip->height() << " on " << Tip->screen()->availableGeometry().width() << "x"
            << Tip->screen()->availableGeometry().height();
        QString Text = Tip->text();
        if (Tip->textFormat() != Qt::PlainText && Qt::mightBeRichText(Text)) {
            QTextDocument Document;
            Document.setHtml(Text);
            Text = Document.toPlainText();
        }
        Text.remove(u'\n').remove(QChar::LineSeparator).remove(QChar::ParagraphSeparator);
        if (Text.endsWith(u'\u2026')) {
            Text.chop(1);
            EXPECT_GT(Text.size(), 1000);
            EXPECT_TRUE(Caption.startsWith(Text));
        } else {
            EXPECT_EQ(Text.remove(u' '), QString(Caption).remove(u' '));  // a space that ends a line goes
        }
    }
}

TEST(TreeView, TheMiddleButtonPansTheTree)
{
    ShownTree Tree("", {200, 200});
    for (int i = 0; i < 100; ++i)
        Tree.Add(nullptr, QString::number(i));
    Tree.verticalScrollBar()->setValue(50);
    const int Row = Tree.DefaultNodeHeight();
    QTest::mousePress(Tree.viewport(), Qt::MiddleButton, {}, QPoint(100, 20));
    QTest::mouseMove(Tree.viewport(), QPoint(100, 20 + 3 * Row));
    QTest::mouseRelease(Tree.viewport(), Qt::MiddleButton, {}, QPoint(100, 20 + 3 * Row));
    EXPECT_EQ(Tree.verticalScrollBar()->value(), 47);  // the rows follow the mouse down

    Tree.TreeOptions.MiscOptions -= toWheelPanning;
    QTest::mousePress(Tree.viewport(), Qt::MiddleButton, {}, QPoint(100, 20));
    QTest::mouseMove(Tree.viewport(), QPoint(100, 20 + 3 * Row));
    QTest::mouseRelease(Tree.viewport(), Qt::MiddleButton, {}, QPoint(100, 20 + 3 * Row));
    EXPECT_EQ(Tree.verticalScrollBar()->value(), 47);
}

TEST(TreeView, ADragNearAnEdgeScrollsAndLeavingStopsIt)
{
    ShownTree Tree("", {200, 200});
    for (int i = 0; i < 100; ++i)
        Tree.Add(nullptr, QString::number(i));
    QMimeData Text;
    Text.setText("X");
    const QPoint NearBottom(100, Tree.viewport()->height() - 2);
    QDragEnterEvent Enter(NearBottom, Qt::CopyAction, &Text, Qt::LeftButton, {});
    QApplication::sendEvent(Tree.viewport(), &Enter);
    QDragMoveEvent Move(NearBottom, Qt::CopyAction, &Text, Qt::LeftButton, {});
    QApplication::sendEvent(Tree.viewport(), &Move);
    ASSERT_TRUE(Move.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tree.verticalScrollBar()->value() >= 3; }, 5000));
    QDragLeaveEvent Leave;
    QApplication::sendEvent(Tree.viewport(), &Leave);
    const int Stopped = Tree.verticalScrollBar()->value();
    QTest::qWait(200);
    EXPECT_EQ(Tree.verticalScrollBar()->value(), Stopped);
}

// Every call that takes a node, given nullptr, the hidden root, or a node under a closed one:
// nothing done and an empty answer, nullptr as the root where a parent is named, and a
// hidden node a node like any other except to the calls about rows.
TEST(TreeView, NullptrTheRootAndHiddenNodesGetWhatTheHeaderSays)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B],C");  // A closed: B is hidden
    Tree.resize(200, 200);
    Tree.show();
    const PVirtualNode Root = Tree.RootNode();
    const PVirtualNode Hidden = N[1];
    Tree.SetFocusedNode(N[2]);
    for (const PVirtualNode Nothing : {PVirtualNode(nullptr), Root}) {
        SCOPED_TRACE(Nothing ? "the root" : "nullptr");
        EXPECT_EQ(Tree.GetNodeLevel(Nothing), 0u);
        EXPECT_EQ(Tree.NodeParent(Nothing), nullptr);
        EXPECT_EQ(Tree.GetNextSibling(Nothing), nullptr);
        EXPECT_EQ(Tree.GetNext(Nothing), nullptr);
        EXPECT_EQ(Tree.GetNodeData(Nothing), nullptr);
        EXPECT_EQ(Tree.Text(Nothing), "");
        EXPECT_EQ(Tree.CheckState(Nothing), csUncheckedNormal);
        EXPECT_FALSE(Tree.ShowsCheckBox(Nothing));
        EXPECT_FALSE(Tree.Expanded(Nothing));
        EXPECT_FALSE(Tree.Selected(Nothing));
        EXPECT_EQ(Tree.Contains(Nothing, N[0]), Nothing == Root);  // the root holds every node
        EXPECT_FALSE(Tree.Contains(N[0], Nothing));
        EXPECT_TRUE(Tree.SaveNodes(Nothing).isEmpty());
        QString Why;
        EXPECT_EQ(Tree.CreateMimeData(Nothing, &Why), nullptr);
        EXPECT_FALSE(Why.isEmpty());
        EXPECT_EQ(Tree.CreateDragData(Nothing), nullptr);
        Tree.SetCheckState(Nothing, csCheckedNormal);
        Tree.ToggleCheck(Nothing);
        Tree.SetExpanded(Nothing, true);
        Tree.ToggleExpanded(Nothing);
        Tree.DeleteNode(Nothing);
        Tree.StartDrag(Nothing);
        Tree.InvalidateNode(Nothing);
        EXPECT_EQ(TreeText(Tree, true), "A[B],C");
        EXPECT_EQ(Tree.ExpandedText(), "");
        EXPECT_EQ(Tree.FocusedNode(), N[2]);
    }
    for (const PVirtualNode NoRow : {PVirtualNode(nullptr), Root, Hidden}) {
        EXPECT_FALSE(Tree.IsVisible(NoRow));
        EXPECT_EQ(Tree.GetNextVisible(NoRow), nullptr);
        EXPECT_EQ(Tree.GetPreviousVisible(NoRow), nullptr);
        EXPECT_TRUE(Tree.GetDisplayRect(NoRow).isEmpty());
        EXPECT_TRUE(Tree.CheckBoxRect(NoRow).isEmpty());
        EXPECT_TRUE(Tree.ButtonRect(NoRow).isEmpty());
        Tree.ScrollIntoView(NoRow);
        EXPECT_EQ(Tree.verticalScrollBar()->value(), 0);
    }
    // nullptr names the root where a parent is meant.
    EXPECT_EQ(Tree.ChildCount(nullptr), 2u);
    EXPECT_EQ(Tree.GetFirstChild(nullptr), N[0]);
    EXPECT_EQ(Tree.NodeParent(Tree.AddChild(nullptr)), Root);
    // A hidden node is ticked, read and focused like any other; its closed parent shows the focus.
    EXPECT_EQ(Tree.Text(Hidden), "B");
    EXPECT_EQ(Tree.GetNodeLevel(Hidden), 1u);
    Tree.SetCheckState(Hidden, csCheckedNormal);
    EXPECT_EQ(TreeText(Tree, true).left(7), "A+[B+],");
    Tree.SetFocusedNode(Hidden);
    EXPECT_EQ(Tree.FocusedNode(), Hidden);
    EXPECT_EQ(Tree.ShownFocus(), N[0]);
    EXPECT_TRUE(TreeIsSound(Tree));
}

// What the window system asks of the tree (a paint, a resize, a font change, a tooltip) and a
// search's slices all ask the program for captions. When that fails (memory running out), the
// user is told once, after the event, nothing reaches Qt, and the tree draws again as soon as
// the captions can be had.
TEST(TreeView, FailuresInTheTreesOwnWorkAreToldOnceAndNeverReachQt)
{
    ShownTree Tree("A,B[needle],C", {200, 200});
    TMessageRecorder Recorder;
    const auto GetText = Tree.OnGetText;
    bool Failing = false;
    Tree.OnGetText = [&](auto&&... Args) {
        if (Failing)
            throw std::bad_alloc();
        GetText(Args...);
    };
    const QString Shown = QStringLiteral("Cannot show the tree: there is not enough memory for the nodes.");
    const struct {
        const char* What;
        std::function<void()> Do;
        QString Told;
    } Cases[] = {
        {"paints", [&] { Tree.viewport()->repaint(); Tree.viewport()->repaint(); }, Shown},
        {"a resize", [&] { Tree.resize(Tree.width() + 20, Tree.height() + 40); }, Shown},
        {"a font change", [&] { QFont Font = Tree.font(); Font.setPointSize(Font.pointSize() + 2); Tree.setFont(Font); }, Shown},
        {"a tooltip", [&] {
             const QPoint At = Tree.GetDisplayRect(Tree.GetFirst()).center();
             QHelpEvent Help(QEvent::ToolTip, At, Tree.viewport()->mapToGlobal(At));
             QApplication::sendEvent(Tree.viewport(), &Help);
         }, Shown},
        {"a search", [&] {
             QTest::keyClicks(Tree.Finder().Bar()->Field(), "needle");
             QTest::qWait(20);
         }, QStringLiteral("Cannot find: there is not enough memory for the nodes.")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        if (Case.Told != Shown)
            QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
        QTest::qWait(10);
        Recorder.Messages.clear();
        Failing = true;
        EXPECT_NO_THROW(Case.Do());
        EXPECT_NO_THROW(QTest::qWait(10));  // the report comes after the event
        Failing = false;
        // Told once; a paint meanwhile (the search repaints its marks) is told once too.
        EXPECT_EQ(Recorder.Messages.count(Case.Told), 1) << Recorder.Messages.join(" | ").toStdString();
        EXPECT_LE(Recorder.Messages.count(Shown), 1) << Recorder.Messages.join(" | ").toStdString();
        const qsizetype Told = Recorder.Messages.size();
        EXPECT_NO_THROW(Tree.viewport()->repaint());
        EXPECT_NO_THROW(QTest::qWait(10));
        EXPECT_EQ(Recorder.Messages.size(), Told);
        EXPECT_TRUE(TreeIsSound(Tree));
    }
    // Found once the captions come back.
    QTest::keyClicks(Tree.Finder().Bar()->Field(), "s");
    QTest::keyClick(Tree.Finder().Bar()->Field(), Qt::Key_Backspace);
    QTest::qWait(20);
    EXPECT_EQ(Tree.FocusText(), "needle");
}
