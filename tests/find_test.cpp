// Find: what matches, the search over every node in slices (seek, wrap, next and previous,
// the count while the tree changes), and the bar as a user drives it.
#include "tree_text.h"

#include "platform/tree/find/caption_match.h"
#include "platform/tree/find/find_bar.h"
#include "platform/accessible_events.h"
#include "platform/tree/find/tree_find.h"
#include "platform/tree/find/tree_search.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <span>

namespace {

QString Units(std::initializer_list<char16_t> List) { return QString(reinterpret_cast<const QChar*>(std::data(List)), qsizetype(List.size())); }

TEST(CaptionMatch, FindsTextAnywhereByQtsComparison)
{
    const QString Emoji = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a U+1F600 b
    const QString HighHalf = Units({0xD83D}), LowHalf = Units({0xDE00});
    struct TCase {
        QString Caption, Query;
        Qt::CaseSensitivity Case;
        qsizetype Expected;
    } const Cases[] = {
        {"Hello World", "world", Qt::CaseInsensitive, 6},
        {"Hello World", "world", Qt::CaseSensitive, -1},
        {"Hello World", "World", Qt::CaseSensitive, 6},
        {"Hello", "", Qt::CaseInsensitive, -1},
        {"", "a", Qt::CaseInsensitive, -1},
        {"abc", "abcd", Qt::CaseInsensitive, -1},
        // Folding code point by code point: no ß to ss, but every sigma alike.
        {QString::fromUtf8("Straße"), "STRASSE", Qt::CaseInsensitive, -1},
        {QString::fromUtf8("STRAẞE"), QString::fromUtf8("straße"), Qt::CaseInsensitive, 0},
        {QString::fromUtf8("ΣΊΣΥΦΟΣ"), QString::fromUtf8("σίσυφος"), Qt::CaseInsensitive, 0},
        {QString::fromUtf8("漢字テスト"), QString::fromUtf8("テスト"), Qt::CaseInsensitive, 2},
        {Emoji, QString::fromUtf8("\xF0\x9F\x98\x80"), Qt::CaseInsensitive, 1},
        // Deseret capital and small letters, outside the BMP.
        {QString::fromUtf8("x\xF0\x90\x90\x80"), QString::fromUtf8("\xF0\x90\x90\xA8"), Qt::CaseInsensitive, 1},
        {QString::fromUtf8("x\xF0\x90\x90\x80"), QString::fromUtf8("\xF0\x90\x90\xA8"), Qt::CaseSensitive, -1},
        // Half a pair never matches inside a pair, only a lone half.
        {Emoji, HighHalf, Qt::CaseInsensitive, -1},
        {Emoji, LowHalf, Qt::CaseInsensitive, -1},
        {"a" + HighHalf + "b" + Emoji, HighHalf, Qt::CaseInsensitive, 1},
        {LowHalf + Emoji + LowHalf, LowHalf, Qt::CaseInsensitive, 0},
        {Emoji + LowHalf, LowHalf, Qt::CaseInsensitive, 4},
        // Marks are code points of their own.
        {QString::fromUtf8("cafe\xCC\x81"), "cafe", Qt::CaseInsensitive, 0},
        {QString::fromUtf8("café"), QString::fromUtf8("cafe\xCC\x81"), Qt::CaseInsensitive, -1},
        {QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xCC\x81"), Qt::CaseInsensitive, 1},
    };
    // Captions are scanned eight units at a time, the last step overlapping the one before: each
    // case again with the match in every lane of a step, and in a run of captions.
    for (const TCase& Case : Cases) {
        const TCaptionMatch Match(Case.Query, Case.Case);
        QStringList Padded;
        for (int Before = 0; Before <= 17; ++Before)
            for (int After = 0; After <= 9; ++After) {
                const QString Caption = QString(Before, u'.') + Case.Caption + QString(After, u'.');
                EXPECT_EQ(Match.IndexIn(Caption), Case.Expected < 0 ? -1 : Case.Expected + Before)
                    << Caption.toStdString() << " / " << Case.Query.toStdString() << " / " << int(Case.Case);
                Padded << Caption;
            }
        const std::uint64_t All = ~std::uint64_t(0);
        for (qsizetype At = 0; At + 64 <= Padded.size(); At += 64)
            EXPECT_EQ(Match.FoundAmong(std::span(Padded).subspan(At, 64)), Case.Expected < 0 ? 0 : All) << Case.Query.toStdString();
    }
    EXPECT_TRUE(TCaptionMatch("he", Qt::CaseInsensitive).Starts(u"Hello"));
    EXPECT_FALSE(TCaptionMatch("he", Qt::CaseInsensitive).Starts(u"The"));
    EXPECT_FALSE(TCaptionMatch(HighHalf, Qt::CaseInsensitive).Starts(Emoji.mid(1)));
}

// Against the plain definition (every start in turn, Qt's comparison, no pair cut in two), on
// captions made of units that fold together, surrogate halves and marks: one caption at a time
// from a few starts, and runs of them.
TEST(CaptionMatch, AgreesWithTryingEveryStart)
{
    const char16_t Alphabet[] = {u'a', u'A', u'b', u'B', u'k', u'K', 0x212A /* Kelvin */, 0x03C3, 0x03A3, 0x03C2 /* sigmas */,
                                 0x00DF, 0x1E9E /* sharp s */, 0x03B8, 0x0398, 0x03D1, 0x03F4 /* thetas */,
                                 0xD801, 0xDC00, 0xDC28 /* surrogates */, 0x0301, u'.'};
    const auto Plain = [](QStringView Caption, const QString& Text, Qt::CaseSensitivity Case, qsizetype From) -> qsizetype {
        for (qsizetype At = From; At + Text.size() <= Caption.size(); ++At) {
            const qsizetype End = At + Text.size();
            const bool Cuts = (At > 0 && Caption[At].isLowSurrogate() && Caption[At - 1].isHighSurrogate()) ||
                              (End < Caption.size() && Caption[End].isLowSurrogate() && Caption[End - 1].isHighSurrogate());
            if (!Cuts && Caption.sliced(At, Text.size()).compare(Text, Case) == 0)
                return At;
        }
        return -1;
    };
    std::mt19937 Random(7);
    const auto Pick = [&](int Count) { return int(Random() % unsigned(Count)); };
    const auto RandomText = [&](int Size) {
        QString Text;
        for (int i = 0; i < Size; ++i)
            Text += QChar(Alphabet[Pick(int(std::size(Alphabet)))]);
        return Text;
    };
    int Found = 0;
    for (int Round = 0; Round < 200; ++Round) {
        QStringList Captions;
        for (int i = 0; i < 64; ++i)
            Captions << RandomText(Pick(40));
        // Half the queries are cut from a caption, so many are found.
        const int Size = 1 + Pick(3);
        const QString& Source = Captions[Pick(64)];
        const QString Query = Source.size() >= Size && Pick(2) ? Source.mid(Pick(int(Source.size()) - Size + 1), Size) : RandomText(Size);
        const Qt::CaseSensitivity Case = Pick(2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const TCaptionMatch Match(Query, Case);
        std::uint64_t Expected = 0;
        for (int i = 0; i < 64; ++i) {
            const qsizetype From = Pick(8);
            ASSERT_EQ(Match.IndexIn(Captions[i], From), Plain(Captions[i], Query, Case, From))
                << Captions[i].toStdString() << " / " << Query.toStdString() << " / " << int(Case) << " from " << From;
            Expected |= std::uint64_t(Plain(Captions[i], Query, Case, 0) >= 0) << i;
        }
        Found += std::popcount(Expected);
        const std::size_t Run = 1 + std::size_t(Pick(64));  // runs shorter than the most
        ASSERT_EQ(Match.FoundAmong(std::span(Captions).first(Run)), Run == 64 ? Expected : Expected & ((std::uint64_t(1) << Run) - 1))
            << Query.toStdString() << " / " << int(Case);
    }
    EXPECT_GT(Found, 1000) << "the rounds hardly tested matches";
}

// A search over a TCaptionTree, told of the tree's changes as the tree's own find is.
class TSearchedTree {
public:
    explicit TSearchedTree(const QString& Text)
    {
        Tree.Build(Text);
        QObject::connect(&Tree, &TVirtualStringTree::NodesAboutToBeRemoved, [this](PVirtualNode Top) { Search.ForgetNodesUnder(Top); });
        QObject::connect(&Tree, &TVirtualStringTree::StructureChanged, [this] { Search.TreeChanged(); });
    }
    void Finish()
    {
        while (Search.Run(1)) {
        }
    }
    QString Current() { return Search.Current() ? Tree.Text(Search.Current()) : QStringLiteral("-"); }
    // The current match and the count as "caption N/M", "caption N/M…" while counting.
    QString State()
    {
        const TTreeSearch::TCount Count = Search.Count();
        return QStringLiteral("%1 %2/%3%4").arg(Current()).arg(Count.Ordinal).arg(Count.Total).arg(Count.Complete ? "" : "…");
    }

    TCaptionTree Tree;
    struct TCaptions final : TCaptionSource {
        TCaptionTree& Tree;
        explicit TCaptions(TCaptionTree& Tree) : Tree(Tree) {}
        void Captions(std::span<const PVirtualNode> Nodes, QString* Into) override
        {
            for (const PVirtualNode Node : Nodes)
                *Into++ = Tree.Text(Node);
        }
    } Captions{Tree};
    TTreeSearch Search{Tree.Store(), Captions};
};

TEST(TreeSearch, SeeksInPreOrderFromTheStartWrapsAndCountsEveryNodeShownOrNot)
{
    // Nothing is expanded: every match but the top-level ones is hidden.
    TSearchedTree T("a1,b[x[xa2],a3],c[a4[a5]]");
    const TCaptionMatch A("A", Qt::CaseInsensitive);
    T.Search.Start(A, T.Tree.Find("a3"));
    T.Finish();
    EXPECT_EQ(T.State(), "a3 3/5");
    const char* Forward[] = {"a4 4/5", "a5 5/5", "a1 1/5", "xa2 2/5", "a3 3/5"};
    for (const char* Expected : Forward) {
        T.Search.Next();
        T.Finish();
        EXPECT_EQ(T.State(), Expected);
    }
    const char* Backward[] = {"xa2 2/5", "a1 1/5", "a5 5/5", "a4 4/5"};
    for (const char* Expected : Backward) {
        T.Search.Previous();
        T.Finish();
        EXPECT_EQ(T.State(), Expected);
    }
    // From a node that does not match, and past the end.
    T.Search.Start(A, T.Tree.Find("c"));
    T.Finish();
    EXPECT_EQ(T.State(), "a4 4/5");
    T.Search.Start(TCaptionMatch("xa", Qt::CaseSensitive), T.Tree.Find("a5"));
    T.Finish();
    EXPECT_EQ(T.State(), "xa2 1/1");
    T.Search.Next();
    T.Finish();
    EXPECT_EQ(T.State(), "xa2 1/1");  // the only match, again
    T.Search.Start(TCaptionMatch("zz", Qt::CaseInsensitive), nullptr);
    T.Finish();
    EXPECT_EQ(T.State(), "- 0/0");
    // Next and previous from a node that is not the current match start over from it.
    T.Search.Start(A, nullptr);
    T.Finish();
    T.Search.Previous(T.Tree.Find("c"));
    T.Finish();
    EXPECT_EQ(T.State(), "a3 3/5");
}

TEST(TreeSearch, TheCountRunsInSlicesAfterTheSeekAndStepsWithNextAndPrevious)
{
    QStringList Lines;
    for (int i = 0; i < 100; ++i)
        Lines << (i % 10 == 3 ? QStringLiteral("hit%1").arg(i) : QStringLiteral("n%1").arg(i));
    TSearchedTree T(Lines.join(u','));
    T.Search.Start(TCaptionMatch("hit", Qt::CaseInsensitive), T.Tree.Find("n50"));
    // The seek takes four nodes to hit53; the count, from the first node, the other six.
    // The current match is counted ahead until the count reaches it.
    T.Search.Run(10);
    EXPECT_EQ(T.State(), "hit53 2/2…");  // hit3 seen
    T.Search.Run(20);
    EXPECT_EQ(T.State(), "hit53 4/4…");  // hit13, hit23 too
    T.Search.Next();  // hit63: not reached yet either
    T.Search.Run(10);
    EXPECT_EQ(T.State(), "hit63 4/4…");
    T.Search.Run(50);  // to n79: hit63 and hit73 are seen
    EXPECT_EQ(T.State(), "hit63 7/8…");
    T.Search.Previous();
    T.Search.Run(10);
    EXPECT_EQ(T.State(), "hit53 6/8…");
    for (int i = 0; i < 4; ++i) {
        T.Search.Next();
        T.Search.Run(1000);  // the seek, then the count to its end
    }
    EXPECT_EQ(T.State(), "hit93 10/10");
    T.Search.Next();
    T.Finish();
    EXPECT_EQ(T.State(), "hit3 1/10");
    T.Search.Previous();
    T.Finish();
    EXPECT_EQ(T.State(), "hit93 10/10");
    // Steps while the count is under way, back over where it has been.
    T.Search.Start(TCaptionMatch("hit", Qt::CaseInsensitive), T.Tree.Find("n0"));
    T.Search.Run(4);
    T.Search.Run(40);  // seen to n39
    T.Search.Previous();
    T.Search.Run(1000);
    EXPECT_EQ(T.State(), "hit93 10/10");
}

TEST(TreeSearch, ATreeChangedDuringACountRestartsItAndNoRemovedNodeIsRead)
{
    TSearchedTree T("a[hit1,hit2,b[hit3]],c[hit4],hit5,d[hit6]");
    T.Search.Start(TCaptionMatch("hit", Qt::CaseInsensitive), T.Tree.Find("hit3"));
    T.Search.Run(1);  // found hit3
    T.Search.Run(3);  // counted a, hit1, hit2
    EXPECT_EQ(T.State(), "hit3 3/3…");
    // The count stands inside the subtree removed, with the current match.
    T.Tree.DeleteNode(T.Tree.Find("a"));
    EXPECT_EQ(T.Tree.Store().Count(), 5u);
    T.Finish();
    EXPECT_EQ(T.State(), "hit4 1/3");  // the first match after where the search started
    // Nodes added and moved while counting.
    T.Search.Start(TCaptionMatch("hit", Qt::CaseInsensitive), nullptr);
    T.Search.Run(3);
    T.Tree.Add(nullptr, "hit7");
    T.Search.Run(2);
    T.Tree.MoveNode(T.Tree.Find("d"), T.Tree.Find("c"));
    T.Finish();
    EXPECT_EQ(T.State(), "hit4 1/4");
    EXPECT_EQ(TreeText(T.Tree), "c[hit4,d[hit6]],hit5,hit7");
    // A seek whose next node goes: it goes on after the subtree.
    T.Search.Start(TCaptionMatch("hit5", Qt::CaseInsensitive), T.Tree.Find("c"));
    T.Tree.DeleteNode(T.Tree.Find("c"));
    T.Finish();
    EXPECT_EQ(T.State(), "hit5 1/1");
    T.Tree.Clear();
    T.Finish();
    EXPECT_EQ(T.State(), "- 0/0");
}

// After a count that found the nodes in the pool's slots in pre-order, the next counts read the
// slots in turn; a move, a delete or an add (made with or without a search under way) makes
// them follow the links again, and every count agrees with pre-order.
TEST(TreeSearch, CountsAfterChangesThatReorderThePoolFollowPreOrder)
{
    const TCaptionMatch Hit("hit", Qt::CaseInsensitive);
    const auto CountIn = [&](TSearchedTree& T, const char* From) {
        T.Search.Start(Hit, T.Tree.Find(From));
        T.Finish();
        return T.State();
    };
    TSearchedTree T("hit1,a[hit2,b[hit3]],hit4,c");
    const auto Count = [&](const char* From) { return CountIn(T, From); };
    EXPECT_EQ(Count("hit3"), "hit3 3/4");
    EXPECT_EQ(Count("b"), "hit3 3/4");  // the second count, by slots
    // hit4 moves in front of hit2: its slot stays last.
    T.Tree.MoveNode(T.Tree.Find("hit4"), T.Tree.Find("a"), T.Tree.Find("hit2"));
    EXPECT_EQ(TreeText(T.Tree), "hit1,a[hit4,hit2,b[hit3]],c");
    EXPECT_EQ(Count("hit2"), "hit2 3/4");
    EXPECT_EQ(Count("hit3"), "hit3 4/4");
    // Changes while no search runs: the same number of nodes, the first in its slot.
    T.Search.Start(TCaptionMatch(), nullptr);
    T.Tree.MoveNode(T.Tree.Find("hit4"), nullptr, T.Tree.Find("c"));
    EXPECT_EQ(Count("hit2"), "hit2 2/4");
    EXPECT_EQ(Count("c"), "hit1 1/4");
    T.Search.Start(TCaptionMatch(), nullptr);
    T.Tree.MoveNode(T.Tree.Find("c"), T.Tree.Find("a"), T.Tree.Find("hit2"));
    EXPECT_EQ(TreeText(T.Tree), "hit1,a[c,hit2,b[hit3]],hit4");
    EXPECT_EQ(Count("c"), "hit2 2/4");
    // A freed slot taken again by a node added last.
    T.Tree.DeleteNode(T.Tree.Find("hit1"));
    T.Tree.Add(nullptr, "hit5");
    EXPECT_EQ(Count("hit4"), "hit4 3/4");
    EXPECT_EQ(Count("a"), "hit2 1/4");
    // A node added inside an update bracket, not announced yet.
    TSearchedTree U("hit1,hit2");
    EXPECT_EQ(CountIn(U, "hit2"), "hit2 2/2");
    EXPECT_EQ(CountIn(U, "hit2"), "hit2 2/2");
    U.Tree.BeginUpdate();
    U.Tree.Add(nullptr, "hit3");
    EXPECT_EQ(CountIn(U, "hit2"), "hit2 2/3");
    U.Tree.EndUpdate();
}

TEST(TreeSearch, PrecedesIsPreOrder)
{
    TSearchedTree T("a[b[c,d[e]],f],g[h],i");
    std::vector<PVirtualNode> Order;
    for (PVirtualNode Node = T.Tree.GetFirst(); Node; Node = T.Tree.GetNext(Node))
        Order.push_back(Node);
    for (std::size_t i = 0; i < Order.size(); ++i)
        for (std::size_t j = 0; j < Order.size(); ++j)
            EXPECT_EQ(T.Search.Precedes(Order[i], Order[j]), i < j) << i << " " << j;
}

// The tree's own find, as a user drives it.
class TFindTree : public TCaptionTree {
public:
    explicit TFindTree(const QString& Text, QSize Size = {300, 300})
    {
        Build(Text);
        resize(Size);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        setFocus();
    }
    TFindBar& Bar() { return *Finder().Bar(); }
    QString Count() { return Bar().CountText(); }
    QString FocusText() { return FocusedNode() ? Text(FocusedNode()) : QStringLiteral("-"); }
    // Lets the slices run until the search is done.
    void Settle()
    {
        for (int i = 0; i < 1000 && Finder().Search().Busy() && (Finder().IsOpen() || Finder().Search().Seeking()); ++i)
            QTest::qWait(1);
        QApplication::processEvents();
    }
};

TEST(FindBar, CtrlFTypingEnterShiftEnterF3AndEscAsAUserUsesThem)
{
    TFindTree Tree("top[one[deep[needle a]],two],mid[needle b],needle c,end");
    Tree.SetFocusedNode(Tree.Find("top"));
    const QRect Rows = Tree.viewport()->geometry();
    QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Tree.Finder().IsOpen());
    EXPECT_TRUE(Tree.Bar().Field()->hasFocus());
    EXPECT_LT(Tree.viewport()->height(), Rows.height());  // the rows make room for the bar

    QTest::keyClicks(Tree.Bar().Field(), "NEEDLE");
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle a");
    EXPECT_EQ(Tree.ExpandedText(), "top,one,deep");
    EXPECT_TRUE(Tree.viewport()->rect().contains(Tree.GetDisplayRect(Tree.FocusedNode()).topLeft()));
    EXPECT_EQ(Tree.Count(), "1 of 3");

    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Return);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle b");
    EXPECT_EQ(Tree.Count(), "2 of 3");
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_F3);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle c");
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Enter);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle a");
    EXPECT_EQ(Tree.Count(), "1 of 3");
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Return, Qt::ShiftModifier);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle c");
    EXPECT_EQ(Tree.Count(), "3 of 3");

    // Match case, and no match: the focus stays. A new query starts from where the bar opened.
    Tree.Bar().findChild<QCheckBox*>()->setChecked(true);
    Tree.Settle();
    EXPECT_EQ(Tree.Count(), "No matches");
    EXPECT_EQ(Tree.FocusText(), "needle c");
    Tree.Bar().findChild<QCheckBox*>()->setChecked(false);
    Tree.Settle();
    EXPECT_EQ(Tree.Count(), "1 of 3");
    EXPECT_EQ(Tree.FocusText(), "needle a");
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_F3, Qt::ShiftModifier);
    Tree.Settle();

    // Esc closes: the focus stays on the row found, the rows get their room back, and keys
    // are the tree's again.
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Escape);
    EXPECT_FALSE(Tree.Finder().IsOpen());
    EXPECT_TRUE(Tree.hasFocus());
    EXPECT_EQ(Tree.FocusText(), "needle c");
    EXPECT_EQ(Tree.viewport()->geometry(), Rows);
    // F3 and Shift+F3 with the bar closed repeat the search.
    QTest::keyClick(&Tree, Qt::Key_F3);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle a");
    QTest::keyClick(&Tree, Qt::Key_F3, Qt::ShiftModifier);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle c");
    // Moved away from the match, F3 goes on from the focus.
    Tree.SetFocusedNode(Tree.Find("mid"));
    QTest::keyClick(&Tree, Qt::Key_F3);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "needle b");
    QTest::keyClick(&Tree, Qt::Key_Down);
    EXPECT_EQ(Tree.FocusText(), "needle c");
}

TEST(FindBar, AMoveWhileTheFieldIsEmptyCountsInItsNewOrder)
{
    TFindTree Tree("a,hit1,hit2");
    Tree.SetFocusedNode(Tree.Find("a"));
    QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(Tree.Bar().Field(), "hit");
    Tree.Settle();
    EXPECT_EQ(Tree.Count(), "1 of 2");
    Tree.Bar().Field()->clear();
    Tree.Settle();
    // Still three nodes, the first in its slot; hit2 now comes first in pre-order.
    Tree.MoveNode(Tree.Find("hit2"), nullptr, Tree.Find("hit1"));
    QTest::keyClicks(Tree.Bar().Field(), "hit");
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "hit2");
    EXPECT_EQ(Tree.Count(), "1 of 2");
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Return);
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "hit1");
    EXPECT_EQ(Tree.Count(), "2 of 2");
}

// A step may come back to the match shown last: the only match, or the next one after where
// the user went. It is shown again, as any step's match is: focused, opened to and in view.
TEST(FindBar, AStepThatComesBackToTheMatchShownLastShowsItAgain)
{
    struct TCase {
        const char* Name;
        std::function<void(TFindTree&)> Away;  // what the user does after the match was shown
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool BarOpen;
    };
    const TCase Cases[] = {
        {"focus moved below, F3", [](TFindTree& T) { T.SetFocusedNode(T.Find("end")); }, Qt::Key_F3, Qt::NoModifier, true},
        {"focus moved above, Shift+Enter", [](TFindTree& T) { T.SetFocusedNode(T.Find("top")); }, Qt::Key_Return,
         Qt::ShiftModifier, true},
        {"its parent closed, Enter", [](TFindTree& T) { T.SetExpanded(T.Find("deep"), false); }, Qt::Key_Return,
         Qt::NoModifier, true},
        {"scrolled away, bar closed, F3",
         [](TFindTree& T) {
             QTest::keyClick(T.Bar().Field(), Qt::Key_Escape);
             T.verticalScrollBar()->setValue(T.verticalScrollBar()->maximum());
         },
         Qt::Key_F3, Qt::NoModifier, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TFindTree Tree("top[one[deep[needle]]],a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,end", {200, 120});
        Tree.SetFocusedNode(Tree.Find("top"));
        QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(Tree.Bar().Field(), "needle");
        Tree.Settle();
        ASSERT_EQ(Tree.FocusText(), "needle");
        Case.Away(Tree);
        QTest::keyClick(Case.BarOpen ? static_cast<QWidget*>(Tree.Bar().Field()) : &Tree, Case.Key, Case.Modifiers);
        Tree.Settle();
        EXPECT_EQ(Tree.FocusText(), "needle");
        EXPECT_TRUE(Tree.IsVisible(Tree.FocusedNode()));
        EXPECT_TRUE(Tree.viewport()->rect().contains(Tree.GetDisplayRect(Tree.FocusedNode()).topLeft()));
        if (Case.BarOpen) {
            EXPECT_EQ(Tree.Count(), "1 of 1");
        }
    }
}

TEST(FindBar, AFarMatchIsCentredANearOneScrollsOnlyIntoView)
{
    TFindTree Tree("", {200, 200});
    QStringList Captions;
    for (int i = 0; i < 1000; ++i)
        Tree.Add(nullptr, QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0')));
    Tree.SetFocusedNode(Tree.GetFirst());
    QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
    const int Page = Tree.viewport()->height() / Tree.DefaultNodeHeight();
    QTest::keyClicks(Tree.Bar().Field(), "row 500");
    Tree.Settle();
    EXPECT_EQ(Tree.FocusText(), "row 500");
    EXPECT_NEAR(int(Tree.RowOf(Tree.FocusedNode())) - Tree.verticalScrollBar()->value(), Page / 2, 1);
    // The next row down is near: it comes in at the edge.
    Tree.Bar().Field()->setText("row 5");
    Tree.Settle();
    const int Top = Tree.verticalScrollBar()->value();
    Tree.Bar().Field()->setText(QStringLiteral("row %1").arg(Top + Page, 3, 10, QLatin1Char('0')));
    Tree.Settle();
    EXPECT_EQ(Tree.verticalScrollBar()->value(), Top + 1);
}

TEST(FindBar, TheCountIsAccessibleAndReadersAreToldOfItsChanges)
{
    std::vector<std::pair<QAccessible::Event, QString>> Events;
    SetTreeAccessibleEventSink([&](QAccessibleEvent& Event) {
        if (QAccessibleInterface* Iface = Event.accessibleInterface())
            Events.emplace_back(Event.type(), Event.type() == QAccessible::NameChanged ? Iface->text(QAccessible::Name)
                                                                                         : Iface->text(QAccessible::Description));
    });
    TFindTree Tree("x1,y,x2[x3]");
    QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(Tree.Bar().Field(), "x");
    Tree.Settle();
    SetTreeAccessibleEventSink(nullptr);
    EXPECT_NE(std::find(Events.begin(), Events.end(), std::pair(QAccessible::NameChanged, QStringLiteral("1 of 3"))), Events.end());
    EXPECT_NE(std::find(Events.begin(), Events.end(), std::pair(QAccessible::DescriptionChanged, QStringLiteral("1 of 3"))),
              Events.end());
    // What a reader finds in the bar: the count as a text of its own, and on the field.
    QAccessibleInterface* Bar = QAccessible::queryAccessibleInterface(&Tree.Bar());
    ASSERT_TRUE(Bar);
    bool CountFound = false;
    for (int i = 0; i < Bar->childCount(); ++i)
        CountFound |= Bar->child(i)->role() == QAccessible::StaticText && Bar->child(i)->text(QAccessible::Name) == "1 of 3";
    EXPECT_TRUE(CountFound);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Tree.Bar().Field())->text(QAccessible::Description), "1 of 3");
}

TEST(FindBar, MatchesAreMarkedInShownCaptionsOnlyWhileTheBarIsOpen)
{
    TFindTree Tree("plain,has match here,plain2");
    const auto MarkPixels = [&] {
        const QImage Image = Tree.viewport()->grab().toImage();
        const QColor Mark = Tree.palette().color(QPalette::Active, QPalette::Highlight);
        int Count = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                Count += Image.pixelColor(x, y) == Mark;
        return Count;
    };
    Tree.SetFocusedNode(nullptr);
    const int Before = MarkPixels();
    QTest::keyClick(&Tree, Qt::Key_F, Qt::ControlModifier);
    Tree.Bar().Field()->setText("match");
    Tree.Settle();
    Tree.SetFocusedNode(nullptr);  // the row is not on the highlight: its frame is
    EXPECT_GT(MarkPixels(), Before + 10);
    QTest::keyClick(Tree.Bar().Field(), Qt::Key_Escape);
    Tree.SetFocusedNode(nullptr);
    EXPECT_EQ(MarkPixels(), Before);
}

TEST(TypeAhead, ThePauseIsJudgedByTheKeysOwnTimestamps)
{
    TFindTree Tree("apple,banana,berry,blueberry,cherry");
    Tree.SetFocusedNode(Tree.Find("apple"));
    const auto Type = [&](const QString& Text, unsigned long Stamp) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text);
        Press.setTimestamp(Stamp);
        QApplication::sendEvent(&Tree, &Press);
    };
    const unsigned long Interval = unsigned(QApplication::keyboardInputInterval());
    Type("b", 100000);
    EXPECT_EQ(Tree.FocusText(), "banana");
    // A slow scan held the keys back: they arrive late, but were typed together.
    QTest::qWait(int(Interval) + 50);
    Type("l", 100000 + 40);
    EXPECT_EQ(Tree.FocusText(), "blueberry");
    // Keys that arrive at once but were typed apart start a new search.
    Type("c", 100000 + 40 + Interval + 1);
    EXPECT_EQ(Tree.FocusText(), "cherry");
    Type("b", 100000 + 40 + 2 * Interval + 2);
    EXPECT_EQ(Tree.FocusText(), "banana");
}

}  // namespace
