// Structural calls when memory runs out: the K-th allocation inside one call throws, for K = 1,
// 2, ... until the call no longer reaches it. After each failure the tree must be exactly as it
// was (links, counts, rows), and after a call that completed all the same, exactly as a call
// without the failure leaves it; either way its invariants hold and every row agrees with a
// plain walk of the shown nodes. This binary replaces operator new to make the failures.
#include "tree_assertions.h"
#include "tree_text.h"
#include "Unit1.h"

#include "platform/tree/nodes/node_store.h"
#include "platform/tree/rows/row_index.h"
#include "platform/tree/nodes/tree_invariants.h"
#include "platform/tree/find/tree_find.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// The allocation to fail, counted from when it was armed; armed on the test's thread only, so
// Qt's own threads are left alone.
thread_local long GAllocations = 0;
thread_local long GFailAt = 0;  // 0: none

void* Allocate(std::size_t Size)
{
    if (GFailAt && ++GAllocations == GFailAt)
        throw std::bad_alloc();
    if (void* Memory = std::malloc(Size ? Size : 1))
        return Memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete[](void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { std::free(Memory); }
void operator delete[](void* Memory, std::size_t) noexcept { std::free(Memory); }

namespace {

struct TOutcome {
    bool Reached = false;  // the K-th allocation happened (and failed)
    bool Threw = false;
};

// Runs Call with its K-th allocation failing.
TOutcome FailAt(long K, const std::function<void()>& Call)
{
    TOutcome Outcome;
    GAllocations = 0;
    GFailAt = K;
    try {
        Call();
    } catch (const std::bad_alloc&) {
        Outcome.Threw = true;
    }
    Outcome.Reached = GAllocations >= K;
    GFailAt = 0;
    return Outcome;
}

// Everything a caller can see of a tree: every node's links, counts and states in pre-order,
// with its row, and the node at every row.
struct TShape {
    std::vector<std::array<std::uint32_t, 10>> Nodes;
    std::vector<TNodeIndex> Rows;
    std::size_t Count = 0;
    bool operator==(const TShape&) const = default;
};

TShape ShapeOf(const TNodeStore& Store)
{
    TShape Shape;
    const TVirtualNode* Root = Store.Root();
    for (const TVirtualNode* Node = Store.NextInSubtree(Root, Root); Node; Node = Store.NextInSubtree(Node, Root))
        Shape.Nodes.push_back({Store.SlotOf(Node), Node->Parent, Node->FirstChild, Node->NextSibling,
                               Node->PrevSibling, Node->Index, Node->ChildWeight, Node->VisibleCount,
                               Node->Level | std::uint32_t(Node->Expanded) << 30, Store.RowOf(Node)});
    for (std::uint32_t Row = 0; Row < Store.VisibleCount(); ++Row)
        Shape.Rows.push_back(Store.SlotOf(Store.NodeAtRow(Row)));
    Shape.Count = Store.Count();
    return Shape;
}

// The invariants, and every row and node against a plain walk of the shown nodes.
testing::AssertionResult Sound(const TNodeStore& Store)
{
    QString Why;
    if (!TreeInvariantsHold(Store, &Why))
        return testing::AssertionFailure() << Why.toStdString();
    const TVirtualNode* Root = Store.Root();
    std::uint32_t Row = 0;
    for (const TVirtualNode* Node = Store.NextInSubtree(Root, Root); Node; Node = Store.NextInSubtree(Node, Root)) {
        bool Shown = true;
        for (const TVirtualNode* Up = Store.Parent(Node); !Store.IsRoot(Up); Up = Store.Parent(Up))
            Shown = Shown && Up->Expanded;
        if (!Shown) {
            if (Store.RowOf(Node) != TNodeStore::NoRow)
                return testing::AssertionFailure() << "a hidden node has row " << Store.RowOf(Node);
            continue;
        }
        if (Store.NodeAtRow(Row) != Node || Store.RowOf(Node) != Row)
            return testing::AssertionFailure() << "row " << Row << " is not the shown node there";
        ++Row;
    }
    if (Row != Store.VisibleCount() || Store.NodeAtRow(Row))
        return testing::AssertionFailure() << Row << " shown nodes, " << Store.VisibleCount() << " rows";
    return testing::AssertionSuccess();
}

// A tree whose rows spread over many runs and several blocks of the index: 160 top nodes with
// children and grandchildren, every third one open with some of its children, then 100 closed
// ones with a child each, whose rows wait at the end as a load leaves them (a run each, so
// that handing them to the index takes blocks); and when Mixed, a pool out of pre-order (moves)
// with freed slots (deletions).
void Build(TNodeStore& Store, bool Mixed)
{
    std::vector<PVirtualNode> Tops;
    for (int Top = 0; Top < 160; ++Top) {
        const PVirtualNode Node = Store.AddChild(Store.Root());
        Tops.push_back(Node);
        for (int Child = 0; Child < 3; ++Child) {
            const PVirtualNode Middle = Store.AddChild(Node);
            for (int Leaf = 0; Leaf < Child; ++Leaf)
                Store.AddChild(Middle);
            if (Child == 2 && Top % 2 == 0)
                Store.SetExpanded(Middle, true);
        }
        if (Top % 3 == 0)
            Store.SetExpanded(Node, true);
    }
    const auto AppendClosedTops = [&] {
        for (int Top = 0; Top < 100; ++Top)
            Store.AddChild(Store.AddChild(Store.Root()));
    };
    if (!Mixed)
        return AppendClosedTops();
    for (int Top = 5; Top < 150; Top += 11)
        Store.Move(Store.FirstChild(Tops[Top]), Tops[Top + 3], Store.FirstChild(Tops[Top + 3]));
    for (int Top = 7; Top < 150; Top += 13)
        Store.Free(Store.Unlink(Store.LastChild(Tops[Top])));
    AppendClosedTops();
}

PVirtualNode TopAt(TNodeStore& Store, std::uint32_t Index) { return Store.ChildAt(Store.Root(), Index); }

struct TStoreCall {
    const char* Name;
    bool Mixed;  // on a pool out of pre-order with freed slots
    std::function<void(TNodeStore&)> Call;
};

}  // namespace

TEST(AllOrNothing, StoreCallsCompleteOrChangeNothing)
{
    const TStoreCall Calls[] = {
        {"open a node with open children", true, [](TNodeStore& S) { S.SetExpanded(TopAt(S, 4), true); }},
        {"close an open node", true, [](TNodeStore& S) { S.SetExpanded(TopAt(S, 6), false); }},
        {"full expand of a node", true, [](TNodeStore& S) { S.FullExpand(TopAt(S, 8)); }},
        {"full expand of the tree", true, [](TNodeStore& S) { S.FullExpand(S.Root()); }},
        {"full expand of the tree in pool order", false, [](TNodeStore& S) { S.FullExpand(S.Root()); }},
        {"full collapse of a node", true, [](TNodeStore& S) { S.FullCollapse(TopAt(S, 9)); }},
        {"full collapse of the tree", true, [](TNodeStore& S) { S.FullCollapse(S.Root()); }},
        {"move a shown subtree up", true, [](TNodeStore& S) { S.Move(TopAt(S, 120), TopAt(S, 3), S.FirstChild(TopAt(S, 3))); }},
        {"move into a closed node", true, [](TNodeStore& S) { S.Move(TopAt(S, 30), TopAt(S, 31)); }},
        {"delete an open subtree", true, [](TNodeStore& S) { S.Free(S.Unlink(TopAt(S, 60))); }},
        {"add a child to a shown node", true, [](TNodeStore& S) { S.AddChild(TopAt(S, 12)); }},
        {"attach new subtrees", true,
         [](TNodeStore& S) {
             std::vector<TNodeIndex> Tops;
             try {
                 Tops.reserve(5);
                 for (int I = 0; I < 5; ++I) {
                     Tops.push_back(S.AddDetached(1));
                     S.AddChild(S.AddChild(S.At(Tops.back())));
                     S.SetExpanded(S.At(Tops.back()), true);
                 }
                 S.AttachAll(Tops, TopAt(S, 15), S.LastChild(TopAt(S, 15)));
             } catch (...) {
                 for (const TNodeIndex Slot : Tops)
                     S.Free(Slot);
                 throw;
             }
         }},
        {"clear", true, [](TNodeStore& S) { S.Clear(); }},
    };
    for (const TStoreCall& Call : Calls) {
        SCOPED_TRACE(Call.Name);
        TNodeStore Reference;
        Build(Reference, Call.Mixed);
        const TShape Before = ShapeOf(Reference);
        Call.Call(Reference);
        ASSERT_TRUE(Sound(Reference));
        const TShape After = ShapeOf(Reference);
        ASSERT_NE(Before, After);
        long K = 1;
        for (;; ++K) {
            SCOPED_TRACE(K);
            ASSERT_LT(K, 200) << "the call keeps allocating";
            TNodeStore Store;
            Build(Store, Call.Mixed);
            Store.ReleaseSpares();  // so that the call's own reserving meets the failures too
            const TOutcome Outcome = FailAt(K, [&] { Call.Call(Store); });
            ASSERT_TRUE(Sound(Store));
            EXPECT_EQ(ShapeOf(Store), Outcome.Threw ? Before : After);
            if (!Outcome.Reached)
                break;
            // The tree goes on working: a later call sees what it should.
            Store.FullExpand(Store.Root());
            ASSERT_TRUE(Sound(Store));
        }
    }
}

// The index alone, against a plain list of its rows: runs cut, joined, split over blocks.
TEST(AllOrNothing, RowIndexEditsCompleteOrChangeNothing)
{
    std::mt19937 Random(24);
    TRowIndex Index;
    std::vector<TNodeIndex> Model;
    TNodeIndex NextSlot = 1;
    const auto Same = [&] {
        if (const char* Rule = Index.BrokenRule())
            return testing::AssertionFailure() << Rule;
        if (Index.Rows() != Model.size())
            return testing::AssertionFailure() << Index.Rows() << " rows, " << Model.size() << " expected";
        for (std::uint32_t Row = 0; Row < Model.size(); ++Row)
            if (Index.SlotAt(Row) != Model[Row] || Index.RowOf(Model[Row]) != Row)
                return testing::AssertionFailure() << "row " << Row;
        return testing::AssertionSuccess();
    };
    for (int Step = 0; Step < 400; ++Step) {
        const bool Insert = Model.size() < 50 || Random() % 3 != 0;
        const std::uint32_t Row = Random() % (Model.size() + (Insert ? 1 : 0));
        std::uint32_t Length = 1 + Random() % 4;
        // Mostly fresh slots; now and then slots that continue the row before, to join runs.
        const TNodeIndex First = Row > 0 && Random() % 4 == 0 ? Model[Row - 1] + 1 : NextSlot;
        const bool Free = std::find_if(Model.begin(), Model.end(), [&](TNodeIndex Slot) {
                              return Slot >= First && Slot < First + Length;
                          }) == Model.end();
        if (Insert && !Free)
            continue;
        if (!Insert)
            Length = std::min<std::uint32_t>(Length, std::uint32_t(Model.size()) - Row);
        for (long K = 1;; ++K) {
            const TOutcome Outcome = FailAt(K, [&] {
                if (Insert)
                    Index.Insert(Row, First, Length);
                else
                    Index.Erase(Row, Length);
            });
            if (!Outcome.Threw)
                break;
            ASSERT_TRUE(Same()) << "step " << Step << ", failure " << K;
        }
        if (Insert) {
            for (std::uint32_t I = 0; I < Length; ++I)
                Model.insert(Model.begin() + Row + I, First + I);
            NextSlot = std::max(NextSlot, First + Length) + 1 + Random() % 2;
        } else {
            Model.erase(Model.begin() + Row, Model.begin() + Row + Length);
        }
        ASSERT_TRUE(Same()) << "step " << Step;
    }
    EXPECT_GT(Index.RunCount(), 64u) << "the edits should spread over several blocks";
    Index.Clear();
    Model.clear();
    EXPECT_TRUE(Same());
}

namespace {

// A tree for the control's calls: 120 top nodes, each with children and grandchildren, some open.
QString ManyRuns()
{
    QStringList Tops;
    for (int Top = 0; Top < 120; ++Top)
        Tops << QStringLiteral("T%1[A%1[x,y],B%1,C%1[z]]").arg(Top);
    return Tops.join(u',');
}

// Keys go straight to the handler, as Qt hands them over, so that only the tree's own work
// meets the failures.
class TKeyTree : public TCaptionTree {
public:
    using TCaptionTree::keyPressEvent;
};

struct TTreeCall {
    const char* Name;
    std::function<void(TKeyTree&)> Call;
};

void OpenSome(TKeyTree& Tree)
{
    for (int Top = 0; Top < 120; Top += 3)
        Tree.SetExpanded(Tree.Find(QStringLiteral("T%1").arg(Top)), true);
    for (int Top = 0; Top < 120; Top += 6)
        Tree.SetExpanded(Tree.Find(QStringLiteral("A%1").arg(Top)), true);
}

}  // namespace

TEST(AllOrNothing, TreeCallsCompleteOrChangeNothing)
{
    TMessageRecorder Messages;
    const TTreeCall Calls[] = {
        {"move", [](TKeyTree& T) { T.MoveNode(T.Find("T90"), T.Find("T3"), T.Find("B3")); }},
        {"delete", [](TKeyTree& T) { T.DeleteNode(T.Find("T30")); }},
        {"paste text",
         [](TKeyTree& T) {
             QMimeData Data;
             Data.setText("P\n\tQ\n\t\tR\nS\nU\nV\n\tW");
             T.InsertNodes(Data, T.Find("T6"), T.Find("B6"));
         }},
        {"the + key on a closed node",
         [](TKeyTree& T) {
             T.SetFocusedNode(T.Find("T4"));
             QKeyEvent Plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
             T.keyPressEvent(&Plus);
         }},
        {"expand all", [](TKeyTree& T) { T.FullExpand(); }},
        {"collapse all", [](TKeyTree& T) { T.FullCollapse(); }},
    };
    for (const TTreeCall& Call : Calls) {
        SCOPED_TRACE(Call.Name);
        TKeyTree Reference;
        Reference.Build(ManyRuns());
        OpenSome(Reference);
        const TShape Before = ShapeOf(Reference.Store());
        Call.Call(Reference);
        const TShape After = ShapeOf(Reference.Store());
        ASSERT_NE(Before, After);
        for (long K = 1;; ++K) {
            SCOPED_TRACE(K);
            ASSERT_LT(K, 400) << "the call keeps allocating";
            TKeyTree Tree;
            Tree.Build(ManyRuns());
            OpenSome(Tree);
            const TOutcome Outcome = FailAt(K, [&] {
#if defined(__SANITIZE_ADDRESS__)
                // Qt's own code is not safe against a failed allocation: what it leaks when one
                // lands inside it (a layout, a signal's arguments) is not the tree's.
                __lsan::ScopedDisabler QtLeaks;
#endif
                Call.Call(Tree);
            });
            ASSERT_TRUE(Sound(Tree.Store()));
            // A refusal (paste, move) is reported and changes nothing; a failure after the
            // change, while the views are told, leaves the change made.
            const TShape Now = ShapeOf(Tree.Store());
            EXPECT_TRUE(Now == Before || Now == After);
            if (!Outcome.Reached)
                break;
            // What the review saw go wrong afterwards: the second row, End, deleting a node.
            if (const PVirtualNode Second = Tree.Store().NodeAtRow(1)) {
                EXPECT_TRUE(Tree.IsVisible(Second));
            }
            QTest::keyClick(&Tree, Qt::Key_End);
            EXPECT_EQ(Tree.FocusedNode(), Tree.Store().LastVisible());
            Tree.DeleteNode(Tree.FocusedNode());
            ASSERT_TRUE(Sound(Tree.Store()));
        }
    }
}

// A load that runs out of memory keeps every line placed before it, whole, and says how far it
// got: the tree is always the outline's first lines, never a node without its caption.
TEST(AllOrNothing, ALoadThatRunsOutOfMemoryKeepsWhatItReadAndSaysHowFar)
{
    constexpr int Count = 40;
    QTemporaryDir Dir;
    const auto Write = [&Dir](int Lines) {
        QString Text;
        for (int i = 0; i < Lines; ++i)
            Text += QString(std::array{0, 1, 2, 1}[std::size_t(i % 4)], u'\t') + QStringLiteral("line%1\r\n").arg(i);
        const QString Path = Dir.filePath(QStringLiteral("list%1.txt").arg(Lines));
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Utf16Bytes(Text));
        return Path;
    };
    TForm1 Form;
    TMessageRecorder Messages;
    std::vector<QString> Prefixes;  // the tree of the first m lines
    for (int Lines = 0; Lines <= Count; ++Lines) {
        Form.LoadTreeFromFile(Write(Lines), Form.vst1);
        Prefixes.push_back(TreeText(*Form.vst1));
    }
    ASSERT_TRUE(Messages.Messages.isEmpty());
    const QString Path = Write(Count);
    std::set<int> ToldShort;  // how many lines short loads were told to hold
    for (long K = 1;; ++K) {
        SCOPED_TRACE(K);
        ASSERT_LT(K, 5000) << "the load keeps allocating";
        Messages.Messages.clear();
        const TOutcome Outcome = FailAt(K, [&] {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler QtLeaks;  // as above: Qt's own leaks when it is the one failing
#endif
            Form.LoadTreeFromFile(Path, Form.vst1);
        });
        ASSERT_TRUE(Sound(Form.vst1->Store()));
        const auto Placed = std::find(Prefixes.begin(), Prefixes.end(), TreeText(*Form.vst1));
        ASSERT_NE(Placed, Prefixes.end()) << TreeText(*Form.vst1).toStdString();
        if (!Outcome.Reached)
            break;
        const int Lines = int(Placed - Prefixes.begin());
        // The failure may land in the report itself; otherwise a short tree is told.
        if (!Outcome.Threw && Lines < Count) {
            ToldShort.insert(Lines);
            ASSERT_EQ(Messages.Messages.size(), 1);
            if (Lines == 0) {  // the first line's place could not be made: nothing was read
                EXPECT_EQ(Messages.Messages[0], QStringLiteral("There is not enough memory to load %1.")
                                                    .arg(QDir::toNativeSeparators(Path)));
                continue;
            }
            EXPECT_TRUE(Messages.Messages[0].startsWith(QStringLiteral("There is not enough memory to load all of ")));
            EXPECT_TRUE(Messages.Messages[0].contains(QStringLiteral("loading ended after %1 line").arg(Lines)))
                << Messages.Messages[0].toStdString();
        }
    }
    // Failures while reading and placing lines are the load's own, not only its report's.
    EXPECT_FALSE(ToldShort.empty());
}


// Find opens a match's closed ancestors, and that may run out of memory. The failure is told,
// and the tree goes on as before: it paints (its update bracket is closed), the next step to
// the same match opens it after all, and the count follows the tree's changes again.
TEST(AllOrNothing, AFindThatRunsOutWhileOpeningAMatchLeavesTheTreeWorking)
{
    TMessageRecorder Messages;
    bool FailedWhileOpening = false;
    for (long K = 1;; ++K) {
        SCOPED_TRACE(K);
        ASSERT_LT(K, 400) << "the reveal keeps allocating";
        TKeyTree Tree;
        Tree.Build(ManyRuns());
        OpenSome(Tree);
        const auto Settle = [&Tree] {  // the search's slices run until it is done
            for (int I = 0; I < 1000 && Tree.Finder().Search().Busy(); ++I)
                QTest::qWait(1);
        };
        const PVirtualNode Start = Tree.Find("T50"), Match = Tree.GetFirstChild(Tree.Find("A50"));  // under closed A50, T50
        Tree.SetFocusedNode(Start);
        // The failures start once the search has read the match's caption, and end with the
        // slice: the focus moving to the match, or the failure told.
        bool Armed = false, Reached = false;
        const auto Disarm = [&] {
            if (std::exchange(Armed, false)) {
                Reached = GAllocations >= K;
                GFailAt = 0;
            }
        };
        const auto Caption = Tree.OnGetText;
        Tree.OnGetText = [&](TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, TVSTTextType Type,
                             QString& Text) {
            Caption(Sender, Node, Column, Type, Text);
            if (Node == Match && !Armed && !Reached && Tree.FocusedNode() == Start) {
                Armed = true;
                GAllocations = 0;
                GFailAt = K;
            }
        };
        QObject::connect(&Tree, &TVirtualStringTree::FocusChanged, [&] { Disarm(); });
        QCoreApplication::processEvents();  // failures told late, of the tests before
        Messages.Messages.clear();
        Messages.Then = [&](const QString&) { Disarm(); };

        Tree.Finder().Open();
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler QtLeaks;  // as above: Qt's own leaks when it is the one failing
#endif
            QTest::keyClicks(Tree.Finder().Bar()->Field(), "x");
            Settle();
            Disarm();
        }
        EXPECT_FALSE(Tree.IsUpdating());
        ASSERT_TRUE(Sound(Tree.Store()));
        if (!Reached)
            break;
        if (Tree.FocusedNode() == Match)
            continue;  // the failure came after the match was shown
        FailedWhileOpening = true;
        ASSERT_EQ(Messages.Messages.size(), 1);
        EXPECT_EQ(Messages.Messages[0], "Cannot find: there is not enough memory for the nodes.");

        // Enter goes to the same match from the focus, and this time it opens. (Shown now, so
        // that the bar is open and counts.)
        Tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
        QTest::keyClick(Tree.Finder().Bar()->Field(), Qt::Key_Return);
        Settle();
        EXPECT_EQ(Tree.FocusedNode(), Match);
        EXPECT_TRUE(Tree.IsVisible(Match));
        // A change of the tree starts the count over, and it completes.
        Tree.DeleteNode(Tree.Find("T100"));
        Settle();
        EXPECT_EQ(Tree.Finder().Bar()->CountText().toStdString(), "51 of 119");
    }
    Messages.Then = nullptr;
    EXPECT_TRUE(FailedWhileOpening) << "no failure landed while the match's ancestors opened";
}

// Ctrl+X when memory runs out: either the cut is made whole (the nodes on the clipboard, drawn
// as cut, and unmarked again once another program takes the clipboard), or nothing changed:
// no marks, the clipboard as it was. Only then may the user be told it failed.
TEST(AllOrNothing, ACutIsMadeWholeOrToldAndNotMadeAtAll)
{
    TMessageRecorder Messages;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    bool Told = false;
    for (long K = 1;; ++K) {
        SCOPED_TRACE(K);
        ASSERT_LT(K, 400) << "the cut keeps allocating";
        TKeyTree Tree;
        Tree.Build(ManyRuns());
        OpenSome(Tree);
        const PVirtualNode Top = Tree.Find("T6");
        Tree.SetFocusedNode(Top);
        Clipboard->setText("before");
        Messages.Messages.clear();
        const TOutcome Outcome = FailAt(K, [&] {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler QtLeaks;  // as above: Qt's own leaks when it is the one failing
#endif
            QKeyEvent Cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
            Tree.keyPressEvent(&Cut);
        });
        std::size_t Marked = 0;
        for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node))
            Marked += Node->CutMark;
        const bool ToldCut = !Messages.Messages.isEmpty() && Messages.Messages.back().startsWith("Cannot cut");
        Told = Told || ToldCut;
        if (!Tree.CutNode()) {  // failed, or the key went unread: nothing changed
            EXPECT_EQ(Marked, 0u);
            EXPECT_EQ(Clipboard->text(), "before");
        } else {
            EXPECT_FALSE(ToldCut) << "told the cut failed, yet it was made";
            EXPECT_EQ(Tree.CutNode(), Top);
            EXPECT_EQ(Marked, 7u);  // T6, A6, x, y, B6, C6, z
            Clipboard->setText("another program's");
            EXPECT_EQ(Tree.CutNode(), nullptr);
        }
        if (!Outcome.Reached)
            break;
    }
    EXPECT_TRUE(Told);
}
