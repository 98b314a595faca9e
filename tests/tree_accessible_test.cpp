// The tree's accessible interfaces as Qt hands them to a platform bridge: rows, states,
// levels, actions, hit testing, and the events that keep a screen reader up to date.
#include "tree_text.h"

#include "platform/tree/accessibility/tree_accessible.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QScrollBar>
#include <QTest>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAttributesInterface>
#endif

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

struct TRecordedEvent {
    QAccessible::Event Type;
    QString Name;  // of the row it is about; empty for the tree
    QAccessible::State Changed;
    QAccessibleTableModelChangeEvent::ModelChangeType Change = QAccessibleTableModelChangeEvent::ModelReset;
    int FirstRow = -1;
    int LastRow = -1;
};

TRecordedEvent Recorded(QAccessibleEvent& Event)
{
    TRecordedEvent Out{Event.type(), {}, {}};
    if (QAccessibleInterface* Iface = Event.accessibleInterface(); Iface && Iface->role() == QAccessible::TreeItem)
        Out.Name = Iface->text(QAccessible::Name);
    if (Event.type() == QAccessible::StateChanged)
        Out.Changed = static_cast<QAccessibleStateChangeEvent&>(Event).changedStates();
    if (Event.type() == QAccessible::TableModelChanged) {
        const auto& Change = static_cast<QAccessibleTableModelChangeEvent&>(Event);
        Out.Change = Change.modelChangeType();
        Out.FirstRow = Change.firstRow();
        Out.LastRow = Change.lastRow();
    }
    return Out;
}

// A listening screen reader, as far as the tree can tell: its events are kept here.
class TAccessibilityRecorder {
public:
    TAccessibilityRecorder()
    {
        SetTreeAccessibleEventSink([this](QAccessibleEvent& Event) { Events.push_back(Recorded(Event)); });
    }
    ~TAccessibilityRecorder() { SetTreeAccessibleEventSink(nullptr); }
    std::vector<TRecordedEvent> Events;

    const TRecordedEvent* Find(QAccessible::Event Type, const QString& Name = {}) const
    {
        for (const TRecordedEvent& Event : Events)
            if (Event.Type == Type && Event.Name == Name)
                return &Event;
        return nullptr;
    }
    // Whether the row was told that the state Flag changed.
    bool StateChanged(const QString& Name, bool (*Flag)(const QAccessible::State&)) const
    {
        for (const TRecordedEvent& Event : Events)
            if (Event.Type == QAccessible::StateChanged && Event.Name == Name && Flag(Event.Changed))
                return true;
        return false;
    }
};

// A row as a screen reader reads it: caption, level, and the states that matter here, as
// letters: c checkable, x checked, m mixed, e expandable, o expanded (open), s selected.
struct TRowView {
    QString Name;
    int Level;
    QString States;
    bool operator==(const TRowView&) const = default;
};

void PrintTo(const TRowView& Row, std::ostream* Out)
{
    *Out << Row.Name.toStdString() << " L" << Row.Level << " " << Row.States.toStdString();
}

int LevelOf(QAccessibleInterface* Row)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    auto* Attributes = static_cast<QAccessibleAttributesInterface*>(Row->interface_cast(QAccessible::AttributesInterface));
    return Attributes ? Attributes->attributeValue(QAccessible::Attribute::Level).toInt() : 0;
#else
    // Qt before 6.8 has no object attributes; the level then rides in the description.
    return Row->text(QAccessible::Description).section(u' ', -1).toInt();
#endif
}

std::vector<TRowView> Rows(QAccessibleInterface* Tree)
{
    std::vector<TRowView> Out;
    QAccessibleTableInterface* Table = Tree->tableInterface();
    for (int R = 0; R < Table->rowCount(); ++R) {
        QAccessibleInterface* Row = Table->cellAt(R, 0);
        const QAccessible::State S = Row->state();
        QString States;
        for (const auto& [On, Letter] : {std::pair{S.checkable, u'c'}, {S.checked, u'x'}, {S.checkStateMixed, u'm'},
                                         {S.expandable, u'e'}, {S.expanded, u'o'}, {S.selected, u's'}})
            if (On)
                States += Letter;
        Out.push_back({Row->text(QAccessible::Name), LevelOf(Row), States});
    }
    return Out;
}

QAccessibleInterface* RowNamed(QAccessibleInterface* Tree, const QString& Name)
{
    for (int I = 0; I < Tree->childCount(); ++I)
        if (Tree->child(I)->text(QAccessible::Name) == Name)
            return Tree->child(I);
    return nullptr;
}

void Act(QAccessibleInterface* Tree, const QString& Row, const QString& Action)
{
    QAccessibleInterface* Iface = RowNamed(Tree, Row);
    ASSERT_NE(Iface, nullptr) << Row.toStdString();
    ASSERT_TRUE(Iface->actionInterface()->actionNames().contains(Action)) << Row.toStdString() << " " << Action.toStdString();
    Iface->actionInterface()->doAction(Action);
}

}  // namespace

TEST(TreeAccessible, RowsAreTheVisibleNodesWithStatesLevelsAndActions)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C[D,E]],F");
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    ASSERT_NE(Iface, nullptr);
    ASSERT_EQ(Iface->role(), QAccessible::Tree);
    ASSERT_NE(Iface->tableInterface(), nullptr);
    EXPECT_EQ(Rows(Iface), (std::vector<TRowView>{{"A", 1, "ce"}, {"F", 1, "c"}}));

    // Each step through a row's actions, and what the rows then show.
    struct TStep {
        const char* Row;
        QString Action;
        std::vector<TRowView> Then;
    };
    const TStep Steps[] = {
        {"A", "Expand", {{"A", 1, "ceo"}, {"B", 2, "c"}, {"C", 2, "ce"}, {"F", 1, "c"}}},
        {"C", "Expand", {{"A", 1, "ceo"}, {"B", 2, "c"}, {"C", 2, "ceo"}, {"D", 3, "c"}, {"E", 3, "c"}, {"F", 1, "c"}}},
        {"C", QAccessibleActionInterface::toggleAction(),
         {{"A", 1, "cmeo"}, {"B", 2, "c"}, {"C", 2, "cxeo"}, {"D", 3, "cx"}, {"E", 3, "cx"}, {"F", 1, "c"}}},
        {"E", QAccessibleActionInterface::toggleAction(),
         {{"A", 1, "cmeo"}, {"B", 2, "c"}, {"C", 2, "cmeo"}, {"D", 3, "cx"}, {"E", 3, "c"}, {"F", 1, "c"}}},
        {"D", QAccessibleActionInterface::setFocusAction(),
         {{"A", 1, "cmeo"}, {"B", 2, "c"}, {"C", 2, "cmeo"}, {"D", 3, "cxs"}, {"E", 3, "c"}, {"F", 1, "c"}}},
        // Collapsing hides the focused row: the focus moves up to the collapsed node.
        {"A", "Collapse", {{"A", 1, "cmes"}, {"F", 1, "c"}}},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(std::string(Step.Row) + " " + Step.Action.toStdString());
        Act(Iface, Step.Row, Step.Action);
        EXPECT_EQ(Rows(Iface), Step.Then);
    }
    EXPECT_EQ(Tree.FocusedNode(), N[0]);

    // The table and its cells agree on rows; a row knows its table.
    Tree.FullExpand();
    QAccessibleTableInterface* Table = Iface->tableInterface();
    for (int R = 0; R < Table->rowCount(); ++R) {
        QAccessibleInterface* Row = Table->cellAt(R, 0);
        EXPECT_EQ(Row, Iface->child(R));
        EXPECT_EQ(Iface->indexOfChild(Row), R);
        EXPECT_EQ(Row->tableCellInterface()->rowIndex(), R);
        EXPECT_EQ(Row->tableCellInterface()->table(), Iface);
        EXPECT_EQ(Row->parent(), Iface);
        EXPECT_EQ(Table->isRowSelected(R), Row->state().selected);
    }
    EXPECT_EQ(Table->selectedRows(), QList<int>{0});
    EXPECT_EQ(Table->cellAt(Table->rowCount(), 0), nullptr);
    EXPECT_EQ(Table->cellAt(0, 1), nullptr);
    EXPECT_TRUE(Table->selectRow(5));
    EXPECT_EQ(Tree.FocusedNode(), N[5]);
    EXPECT_TRUE(Table->unselectRow(5));
    EXPECT_EQ(Tree.FocusedNode(), nullptr);

    // Without check boxes a row offers neither the check states nor the toggle.
    Tree.TreeOptions.MiscOptions -= toCheckSupport;
    QAccessibleInterface* B = RowNamed(Iface, "B");
    EXPECT_FALSE(B->state().checkable);
    EXPECT_EQ(B->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::setFocusAction()});
}

TEST(TreeAccessible, HitTestingAndRectanglesAgree)
{
    TCaptionTree Tree;
    Tree.Build("A[B,C[D]],E");
    Tree.FullExpand();
    Tree.resize(200, 300);
    Tree.show();
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    for (int R = 0; R < Iface->childCount(); ++R) {
        QAccessibleInterface* Row = Iface->child(R);
        const QRect Rect = Row->rect();
        ASSERT_FALSE(Rect.isEmpty()) << R;
        EXPECT_EQ(Iface->childAt(Rect.center().x(), Rect.center().y()), Row) << R;
        EXPECT_FALSE(Row->state().offscreen) << R;
    }
    const QPoint Below = Tree.viewport()->mapToGlobal(QPoint(5, Tree.viewport()->height() - 2));
    EXPECT_EQ(Iface->childAt(Below.x(), Below.y()), nullptr);
}

TEST(TreeAccessible, TellsTicksExpansionFocusAndStructureChanges)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B,C[D]],E");
    Tree.show();
    Tree.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
    Tree.setFocus();
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    {
        TAccessibilityRecorder Recorder;
        Tree.SetExpanded(N[0], true);
        const TRecordedEvent* Inserted = Recorder.Find(QAccessible::TableModelChanged);
        ASSERT_NE(Inserted, nullptr);
        EXPECT_EQ(Inserted->Change, QAccessibleTableModelChangeEvent::RowsInserted);
        EXPECT_EQ(std::pair(Inserted->FirstRow, Inserted->LastRow), std::pair(1, 2));

        // Rows a reader has seen hear of their own changes; rows it never asked for cost nothing.
        const QAccessible::Id A = QAccessible::uniqueId(Iface->child(0));
        const QAccessible::Id C = QAccessible::uniqueId(Iface->child(2));
        Recorder.Events.clear();
        Tree.SetCheckState(N[2], csCheckedNormal);
        EXPECT_TRUE(Recorder.StateChanged("A", [](const QAccessible::State& S) -> bool { return S.checkStateMixed; }));
        EXPECT_TRUE(Recorder.StateChanged("C", [](const QAccessible::State& S) -> bool { return S.checked; }));
        EXPECT_EQ(Recorder.Find(QAccessible::StateChanged, "D"), nullptr);

        Recorder.Events.clear();
        Tree.SetFocusedNode(N[2]);
        EXPECT_NE(Recorder.Find(QAccessible::Focus, "C"), nullptr);
        EXPECT_NE(Recorder.Find(QAccessible::Selection, "C"), nullptr);
        Tree.SetFocusedNode(N[0]);
        EXPECT_NE(Recorder.Find(QAccessible::SelectionRemove, "C"), nullptr);

        // Only a tree that has the keyboard focus moves the reader's; getting it back does.
        Tree.clearFocus();
        Recorder.Events.clear();
        Tree.SetFocusedNode(N[1]);
        EXPECT_EQ(Recorder.Find(QAccessible::Focus, "B"), nullptr);
        Tree.setFocus();
        EXPECT_NE(Recorder.Find(QAccessible::Focus, "B"), nullptr);

        Recorder.Events.clear();
        Tree.SetExpanded(N[2], true);
        EXPECT_TRUE(Recorder.StateChanged("C", [](const QAccessible::State& S) -> bool { return S.expanded; }));

        // A collapse retires the rows it hides; a structure change retires them all, so no
        // interface outlives its node.
        const QAccessible::Id D = QAccessible::uniqueId(Iface->child(3));
        Recorder.Events.clear();
        Tree.SetExpanded(N[2], false);
        EXPECT_EQ(QAccessible::accessibleInterface(D), nullptr);
        EXPECT_NE(QAccessible::accessibleInterface(C), nullptr);
        const TRecordedEvent* Removed = Recorder.Find(QAccessible::TableModelChanged);
        ASSERT_NE(Removed, nullptr);
        EXPECT_EQ(Removed->Change, QAccessibleTableModelChangeEvent::RowsRemoved);
        EXPECT_EQ(std::pair(Removed->FirstRow, Removed->LastRow), std::pair(3, 3));

        Tree.SetFocusedNode(N[4]);
        Recorder.Events.clear();
        Tree.DeleteNode(N[2]);
        EXPECT_EQ(QAccessible::accessibleInterface(A), nullptr);
        EXPECT_EQ(QAccessible::accessibleInterface(C), nullptr);
        const TRecordedEvent* Reset = Recorder.Find(QAccessible::TableModelChanged);
        ASSERT_NE(Reset, nullptr);
        EXPECT_EQ(Reset->Change, QAccessibleTableModelChangeEvent::ModelReset);
        EXPECT_EQ(Rows(Iface), (std::vector<TRowView>{{"A", 1, "ceo"}, {"B", 2, "c"}, {"E", 1, "cs"}}));
    }
    // Nobody listening: the rows still follow the tree.
    Tree.Clear();
    EXPECT_EQ(Iface->childCount(), 0);
}

// Inside the bracket nodes go without a signal, and a modal box (a load's) runs the event
// loop, where a reader may ask: rows then show nothing, and never read a freed node.
TEST(TreeAccessible, RowsOfNodesDeletedInsideTheUpdateBracketAreNeverRead)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("A[B],C");
    Tree.FullExpand();
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    QAccessibleInterface* B = Iface->child(1);
    const QAccessible::Id BId = QAccessible::uniqueId(B);
    Tree.BeginUpdate();
    Tree.DeleteNode(N[0]);
    EXPECT_FALSE(B->isValid());
    EXPECT_TRUE(B->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(B->state().invalid);
    EXPECT_EQ(B->tableCellInterface()->rowIndex(), -1);
    EXPECT_TRUE(B->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(Iface->childCount(), 0);
    EXPECT_EQ(Iface->child(0), nullptr);
    EXPECT_EQ(Iface->focusChild(), nullptr);
    Tree.EndUpdate();
    EXPECT_EQ(QAccessible::accessibleInterface(BId), nullptr);
    EXPECT_EQ(Rows(Iface), (std::vector<TRowView>{{"C", 1, "c"}}));
}

// A reader that reads its rows whenever the view scrolls, while nodes go: the view scrolls
// while the rows change, and the rows whose nodes went read as empty, never freed memory (the
// sanitizers' build checks that).
TEST(TreeAccessible, RowsReadWhileTheirNodesAreDeletedReadNothingFreed)
{
    using TRemove = std::function<void(TCaptionTree& Tree, PVirtualNode Last)>;
    const std::vector<std::pair<const char*, TRemove>> Removals{
        {"Clear", [](TCaptionTree& Tree, PVirtualNode) { Tree.Clear(); }},
        {"DeleteNode of the last node", [](TCaptionTree& Tree, PVirtualNode Last) { Tree.DeleteNode(Last); }},
    };
    for (const auto& [Name, Remove] : Removals) {
        SCOPED_TRACE(Name);
        TCaptionTree Tree;
        PVirtualNode Last = nullptr;
        for (int I = 0; I < 100; ++I)
            Last = Tree.Add(nullptr, QStringLiteral("Row %1").arg(I));
        Tree.resize(200, 300);
        Tree.show();
        QScrollBar* Vertical = Tree.verticalScrollBar();
        Vertical->setValue(Vertical->maximum());
        ASSERT_GT(Vertical->value(), 0);
        QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
        std::vector<QAccessibleInterface*> Taken;
        for (int Row = 90; Row < 100; ++Row)
            Taken.push_back(Iface->child(Row));
        ASSERT_EQ(Taken.back()->text(QAccessible::Name), "Row 99");

        QStringList Read;  // each row's name at the last scroll
        int Scrolls = 0;
        const QMetaObject::Connection Reader = QObject::connect(Vertical, &QScrollBar::valueChanged, [&] {
            ++Scrolls;
            Read.clear();
            for (QAccessibleInterface* Row : Taken)
                Read << Row->text(QAccessible::Name);
        });
        Remove(Tree, Last);
        QObject::disconnect(Reader);  // the taken interfaces are gone with the old rows
        ASSERT_GT(Scrolls, 0);
        EXPECT_TRUE(Read.back().isEmpty()) << Read.back().toStdString();
        EXPECT_EQ(Iface->childCount(), int(Tree.VisibleCount()));
    }
}

TEST(TreeAccessible, TheDeepestRowOfADeepChainIsReachedWithoutRecursion)
{
    constexpr int Depth = 200'000;
    TCaptionTree Tree;
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (int I = 0; I < Depth; ++I)
        Node = Tree.Add(Node, QString::number(I));
    Tree.EndUpdate();
    Tree.FullExpand();
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    ASSERT_EQ(Iface->childCount(), Depth);
    QAccessibleInterface* Deepest = Iface->child(Depth - 1);
    EXPECT_EQ(Deepest->text(QAccessible::Name), QString::number(Depth - 1));
    EXPECT_EQ(LevelOf(Deepest), Depth);
    EXPECT_EQ(Iface->indexOfChild(Deepest), Depth - 1);
    Tree.SetFocusedNode(Node);
    EXPECT_EQ(Iface->focusChild(), Deepest);
}

TEST(TreeAccessible, AReaderWalkingEveryRowLeavesOnlyTheFocusedOneBehind)
{
    constexpr int Count = 5'000;
    TCaptionTree Tree;
    Tree.BeginUpdate();
    for (int I = 0; I < Count; ++I)
        Tree.Add(nullptr, QString::number(I));
    Tree.EndUpdate();
    QAccessibleInterface* Iface = QAccessible::queryAccessibleInterface(&Tree);
    Tree.SetFocusedNode(Tree.NodeAtRow(Count - 1));
    std::vector<QAccessible::Id> Ids;
    for (int I = 0; I < Count; ++I)
        Ids.push_back(QAccessible::uniqueId(Iface->child(I)));
    EXPECT_NE(QAccessible::accessibleInterface(Ids.front()), nullptr);  // none goes mid-request

    QCoreApplication::processEvents();
    EXPECT_EQ(QAccessible::accessibleInterface(Ids.front()), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(Ids[Count / 2]), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(Ids.back()), Iface->focusChild());
    EXPECT_EQ(Iface->child(0)->text(QAccessible::Name), "0");
}
