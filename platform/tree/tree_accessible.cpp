// Accessible interfaces of the tree view. The tree's interface lives as long as its widget
// (Qt's accessibility cache owns it); row interfaces are made only when asked for, one per
// visible row asked about, kept in the tree's cache by node and dropped before their node
// can go away, so none ever points at a freed node.
#include "tree_accessible.h"

#include "virtual_string_tree.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#define LISTTREE_ACCESSIBLE_ATTRIBUTES 1
#include <QAccessibleAttributesInterface>
#endif

namespace {

TAccessibleEventSink& EventSink()
{
    static TAccessibleEventSink Sink;
    return Sink;
}

bool Listening()
{
    return EventSink() || QAccessible::isActive();
}

void Send(QAccessibleEvent& Event)
{
    if (EventSink())
        EventSink()(Event);
    else
        QAccessible::updateAccessibility(&Event);
}

const QString& ExpandAction()
{
    static const QString Name = QStringLiteral("Expand");
    return Name;
}

const QString& CollapseAction()
{
    static const QString Name = QStringLiteral("Collapse");
    return Name;
}

class TTreeAccessible;

class TTreeRowAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface
#ifdef LISTTREE_ACCESSIBLE_ATTRIBUTES
    ,
                           public QAccessibleAttributesInterface
#endif
{
public:
    TTreeRowAccessible(TTreeAccessible* Table, PVirtualNode Node);

    // Called by the tree's interface before it deletes this one, while the node still exists
    // or just after it went: from then on nothing here looks at the node.
    void Forget() { FNode = nullptr; }
    // The node, or nullptr once forgotten or while the tree's update bracket is open (nodes
    // may go inside it unannounced; a modal box during a load runs the event loop).
    PVirtualNode Node() const;

    // What assistive technology was last told (or could have read) of the states that change
    // without a change of rows; the tree's interface announces the differences.
    struct TShownState {
        TCheckState Check;
        bool Expanded;
        bool Selected;
        bool operator==(const TShownState&) const = default;
    };
    TShownState ShownState() const { return FShown; }
    TShownState CurrentState() const;
    void SetShownState(const TShownState& State) { FShown = State; }

    // QAccessibleInterface
    bool isValid() const override { return Node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    // QAccessibleTableCellInterface: one column, no headers.
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    QString localizedActionName(const QString& Name) const override;
    QString localizedActionDescription(const QString& Name) const override;
    void doAction(const QString& Name) override;
    QStringList keyBindingsForAction(const QString& Name) const override;

#ifdef LISTTREE_ACCESSIBLE_ATTRIBUTES
    // QAccessibleAttributesInterface: the level, counted from 1 at the top.
    QList<QAccessible::Attribute> attributeKeys() const override { return {QAccessible::Attribute::Level}; }
    QVariant attributeValue(QAccessible::Attribute Key) const override;
#endif

private:
    TVirtualStringTree* Tree() const;
    int Level(PVirtualNode Node) const { return int(Tree()->GetNodeLevel(Node)) + 1; }

    TTreeAccessible* FTable;  // not owned; it deletes this interface before it goes
    PVirtualNode FNode;       // not owned; nullptr once forgotten
    TShownState FShown;
};

// Hears the tree's focus coming in, to point the reader at the focused row.
class TFocusListener : public QObject {
public:
    explicit TFocusListener(std::function<void()> OnFocusIn) : FOnFocusIn(std::move(OnFocusIn)) {}
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::FocusIn)
            FOnFocusIn();
        return false;
    }

private:
    std::function<void()> FOnFocusIn;
};

class TTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TTreeAccessible(TVirtualStringTree* Tree);
    ~TTreeAccessible() override;

    TVirtualStringTree* Tree() const { return static_cast<TVirtualStringTree*>(widget()); }
    // The interface of a visible node's row, made on the first request.
    TTreeRowAccessible* RowFor(PVirtualNode Node) const;

    // QAccessibleInterface
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    // QAccessibleTableInterface: one column of the visible rows; the selection is the focused
    // node.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override;
    int selectedCellCount() const override { return SelectedRow() >= 0 ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int Row) const override { return Row >= 0 && Row == SelectedRow(); }
    bool selectRow(int Row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int Row) override;
    bool unselectColumn(int) override { return false; }
    // Our rows follow the tree's own signals, not these events.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    int SelectedRow() const;  // the focused node's row, or -1
    int RowOfVisible(PVirtualNode Node) const;  // -1 when hidden

    void OnFocusChanged(PVirtualNode Node);
    void AnnounceFocus(PVirtualNode Node);
    void OnNodeExpandedChanged(PVirtualNode Node);
    void OnCheckStateChanged();
    void OnStructureChanged();
    // Tells assistive technology of every cached row whose states changed since it was told.
    void AnnounceStateChanges();
    enum class TDrop { All, Hidden, AllButFocused };
    void DropRows(TDrop Which);

    // Row interfaces by node. Owned by Qt's accessibility cache under these ids; this map
    // decides when they go.
    mutable QHash<PVirtualNode, QAccessible::Id> FRows;
    static constexpr qsizetype MaxCachedRows = 4096;
    mutable bool FTrimPending = false;
    std::uint32_t FRowCount = 0;  // rows when last told, to size insertions and removals
    // Owned: filters the tree's events and is the context of our connections to its signals.
    std::unique_ptr<TFocusListener> FListener;
};

// --- the tree -----------------------------------------------------------------------------

TTreeAccessible::TTreeAccessible(TVirtualStringTree* Tree)
    : QAccessibleWidget(Tree, QAccessible::Tree), FRowCount(Tree->VisibleCount()),
      FListener(std::make_unique<TFocusListener>([this] { AnnounceFocus(this->Tree()->FocusedNode()); }))
{
    QObject* Context = FListener.get();
    Tree->installEventFilter(Context);
    QObject::connect(Tree, &TVirtualStringTree::FocusChanged, Context, [this](PVirtualNode Node) { OnFocusChanged(Node); });
    QObject::connect(Tree, &TVirtualStringTree::NodeExpandedChanged, Context,
                     [this](PVirtualNode Node) { OnNodeExpandedChanged(Node); });
    QObject::connect(Tree, &TVirtualStringTree::CheckStateChanged, Context, [this](PVirtualNode) { OnCheckStateChanged(); });
    QObject::connect(Tree, &TVirtualStringTree::StructureChanged, Context, [this] { OnStructureChanged(); });
}

TTreeAccessible::~TTreeAccessible()
{
    FListener.reset();
    for (const QAccessible::Id Id : std::as_const(FRows)) {
        if (auto* Row = static_cast<TTreeRowAccessible*>(QAccessible::accessibleInterface(Id)))
            Row->Forget();
        QAccessible::deleteAccessibleInterface(Id);
    }
}

TTreeRowAccessible* TTreeAccessible::RowFor(PVirtualNode Node) const
{
    if (const auto Found = FRows.constFind(Node); Found != FRows.constEnd())
        return static_cast<TTreeRowAccessible*>(QAccessible::accessibleInterface(*Found));
    auto* Row = new TTreeRowAccessible(const_cast<TTreeAccessible*>(this), Node);
    FRows.insert(Node, QAccessible::registerAccessibleInterface(Row));
    // A reader that walks a huge tree must not leave an interface per row behind. The trim
    // waits for the event loop: the caller (maybe the bridge, mid-request) holds rows now.
    if (FRows.size() > MaxCachedRows && !FTrimPending) {
        FTrimPending = true;
        QTimer::singleShot(0, FListener.get(), [Self = const_cast<TTreeAccessible*>(this)] {
            Self->FTrimPending = false;
            Self->DropRows(TDrop::AllButFocused);
        });
    }
    return Row;
}

int TTreeAccessible::RowOfVisible(PVirtualNode Node) const
{
    return Node && !Tree()->IsUpdating() && Tree()->IsVisible(Node) ? int(Tree()->RowOf(Node)) : -1;
}

// While the update bracket is open the rows are in flux (and unpainted): readers see none.
int TTreeAccessible::childCount() const
{
    return Tree()->IsUpdating() ? 0 : int(std::min<std::uint32_t>(Tree()->VisibleCount(), INT_MAX));
}

QAccessibleInterface* TTreeAccessible::child(int Index) const
{
    if (Index < 0 || Tree()->IsUpdating())
        return nullptr;
    const PVirtualNode Node = Tree()->NodeAtRow(std::uint32_t(Index));
    return Node ? RowFor(Node) : nullptr;
}

int TTreeAccessible::indexOfChild(const QAccessibleInterface* Child) const
{
    const auto* Row = dynamic_cast<const TTreeRowAccessible*>(Child);
    return Row && Row->table() == this ? Row->rowIndex() : -1;
}

QAccessibleInterface* TTreeAccessible::childAt(int X, int Y) const
{
    const QPoint Pos = Tree()->viewport()->mapFromGlobal(QPoint(X, Y));
    if (Tree()->IsUpdating() || !Tree()->viewport()->rect().contains(Pos))
        return nullptr;
    const PVirtualNode Node = Tree()->GetNodeAt(Pos);
    return Node ? RowFor(Node) : nullptr;
}

QAccessibleInterface* TTreeAccessible::focusChild() const
{
    const PVirtualNode Node = Tree()->FocusedNode();
    return RowOfVisible(Node) >= 0 ? RowFor(Node) : nullptr;
}

void* TTreeAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    if (Type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

QAccessibleInterface* TTreeAccessible::cellAt(int Row, int Column) const
{
    return Column == 0 ? child(Row) : nullptr;
}

int TTreeAccessible::SelectedRow() const
{
    return RowOfVisible(Tree()->FocusedNode());
}

QList<QAccessibleInterface*> TTreeAccessible::selectedCells() const
{
    if (SelectedRow() < 0)
        return {};
    return {RowFor(Tree()->FocusedNode())};
}

QList<int> TTreeAccessible::selectedRows() const
{
    const int Row = SelectedRow();
    return Row >= 0 ? QList<int>{Row} : QList<int>{};
}

bool TTreeAccessible::selectRow(int Row)
{
    const PVirtualNode Node = Row >= 0 && !Tree()->IsUpdating() ? Tree()->NodeAtRow(std::uint32_t(Row)) : nullptr;
    if (!Node)
        return false;
    Tree()->SetFocusedNode(Node);
    return true;
}

bool TTreeAccessible::unselectRow(int Row)
{
    if (!isRowSelected(Row))
        return false;
    Tree()->SetFocusedNode(nullptr);
    return true;
}

void TTreeAccessible::OnFocusChanged(PVirtualNode Node)
{
    AnnounceStateChanges();  // the selection moved off the old row and onto the new one
    AnnounceFocus(Node);
}

void TTreeAccessible::AnnounceFocus(PVirtualNode Node)
{
    if (!Listening() || !Tree()->hasFocus() || RowOfVisible(Node) < 0)
        return;
    QAccessibleEvent Event(RowFor(Node), QAccessible::Focus);
    Send(Event);
}

void TTreeAccessible::OnNodeExpandedChanged(PVirtualNode Node)
{
    const std::uint32_t Before = FRowCount;
    FRowCount = Tree()->VisibleCount();
    const bool Expanded = Tree()->Expanded(Node);
    if (!Expanded)
        DropRows(TDrop::Hidden);
    AnnounceStateChanges();
    const int NodeRow = RowOfVisible(Node);
    if (!Listening() || NodeRow < 0 || FRowCount == Before)
        return;
    const int Changed = int(Expanded ? FRowCount - Before : Before - FRowCount);
    QAccessibleTableModelChangeEvent Event(this, Expanded ? QAccessibleTableModelChangeEvent::RowsInserted
                                                          : QAccessibleTableModelChangeEvent::RowsRemoved);
    Event.setFirstRow(NodeRow + 1);
    Event.setLastRow(NodeRow + Changed);
    Event.setFirstColumn(0);
    Event.setLastColumn(0);
    Send(Event);
}

void TTreeAccessible::OnCheckStateChanged()
{
    AnnounceStateChanges();
}

void TTreeAccessible::OnStructureChanged()
{
    DropRows(TDrop::All);
    FRowCount = Tree()->VisibleCount();
    if (!Listening())
        return;
    QAccessibleTableModelChangeEvent Event(this, QAccessibleTableModelChangeEvent::ModelReset);
    Send(Event);
    // The row that had the focus went with the old rows: point the reader at the new one.
    AnnounceFocus(Tree()->FocusedNode());
}

void TTreeAccessible::AnnounceStateChanges()
{
    struct TChange {
        TTreeRowAccessible* Row;
        TTreeRowAccessible::TShownState Was;
        TTreeRowAccessible::TShownState Now;
    };
    // Collected first: whoever hears an event may ask for rows, which adds to FRows.
    std::vector<TChange> Changes;
    for (const QAccessible::Id Id : std::as_const(FRows)) {
        auto* Row = static_cast<TTreeRowAccessible*>(QAccessible::accessibleInterface(Id));
        if (!Row || Row->CurrentState() == Row->ShownState())
            continue;
        Changes.push_back({Row, Row->ShownState(), Row->CurrentState()});
        Row->SetShownState(Row->CurrentState());
    }
    if (!Listening())
        return;
    for (const auto& [Row, Was, Now] : Changes) {
        // One event per state: a bridge may read only one flag of each. Any change of the box
        // counts as a change of "checked" too, so a bridge that knows no mixed state still
        // tells the reader to look at the box again.
        const auto Announce = [Row](auto Flag) {
            QAccessible::State Changed;
            Flag(Changed);
            QAccessibleStateChangeEvent Event(Row, Changed);
            Send(Event);
        };
        if (Now.Check != Was.Check)
            Announce([](QAccessible::State& S) { S.checked = true; });
        if ((Now.Check == csMixedNormal) != (Was.Check == csMixedNormal))
            Announce([](QAccessible::State& S) { S.checkStateMixed = true; });
        if (Now.Expanded != Was.Expanded)
            Announce([](QAccessible::State& S) { S.expanded = S.collapsed = true; });
        if (Now.Selected != Was.Selected) {
            QAccessibleEvent Event(Row, Now.Selected ? QAccessible::Selection : QAccessible::SelectionRemove);
            Send(Event);
        }
    }
}

void TTreeAccessible::DropRows(TDrop Which)
{
    std::vector<QAccessible::Id> Dropped;
    for (auto It = FRows.begin(); It != FRows.end();) {
        const bool Keep = Which == TDrop::Hidden          ? Tree()->IsVisible(It.key())
                          : Which == TDrop::AllButFocused ? It.key() == Tree()->FocusedNode()
                                                          : false;
        if (Keep) {
            ++It;
            continue;
        }
        if (auto* Row = static_cast<TTreeRowAccessible*>(QAccessible::accessibleInterface(It.value())))
            Row->Forget();
        Dropped.push_back(It.value());
        It = FRows.erase(It);
    }
    for (const QAccessible::Id Id : Dropped)
        QAccessible::deleteAccessibleInterface(Id);
}

// --- a row --------------------------------------------------------------------------------

TTreeRowAccessible::TTreeRowAccessible(TTreeAccessible* Table, PVirtualNode Node)
    : FTable(Table), FNode(Node), FShown(CurrentState())
{
}

TVirtualStringTree* TTreeRowAccessible::Tree() const
{
    return FTable->Tree();
}

PVirtualNode TTreeRowAccessible::Node() const
{
    return FNode && !Tree()->IsUpdating() ? FNode : nullptr;
}

TTreeRowAccessible::TShownState TTreeRowAccessible::CurrentState() const
{
    return {Tree()->CheckState(FNode), Tree()->Expanded(FNode), Tree()->Selected(FNode)};
}

QWindow* TTreeRowAccessible::window() const
{
    return FTable->window();
}

QAccessibleInterface* TTreeRowAccessible::parent() const
{
    return FTable;
}

QAccessibleInterface* TTreeRowAccessible::table() const
{
    return FTable;
}

QString TTreeRowAccessible::text(QAccessible::Text Type) const
{
    const PVirtualNode Node = this->Node();
    if (!Node)
        return {};
    switch (Type) {
    case QAccessible::Name:
        return Tree()->Text(Node);
#ifndef LISTTREE_ACCESSIBLE_ATTRIBUTES
    case QAccessible::Description:
        // Without object attributes (Qt before 6.8) the description is the one place the
        // level reaches a screen reader.
        return QStringLiteral("Level %1").arg(Level(Node));
#endif
    default:
        return {};
    }
}

#ifdef LISTTREE_ACCESSIBLE_ATTRIBUTES
QVariant TTreeRowAccessible::attributeValue(QAccessible::Attribute Key) const
{
    const PVirtualNode Node = this->Node();
    return Node && Key == QAccessible::Attribute::Level ? QVariant(Level(Node)) : QVariant();
}
#endif

QRect TTreeRowAccessible::rect() const
{
    const PVirtualNode Node = this->Node();
    const QRect Cell = Node ? Tree()->GetDisplayRect(Node) : QRect();
    if (Cell.isEmpty())
        return {};
    return QRect(Tree()->viewport()->mapToGlobal(Cell.topLeft()), Cell.size());
}

QAccessible::State TTreeRowAccessible::state() const
{
    QAccessible::State State;
    const PVirtualNode Node = this->Node();
    if (!Node) {
        State.invalid = true;
        return State;
    }
    TVirtualStringTree* View = Tree();
    State.selectable = true;
    State.focusable = true;
    State.selected = View->Selected(Node);
    State.focused = State.selected && View->hasFocus();
    if (View->ShowsCheckBox(Node)) {
        State.checkable = true;
        State.checked = View->CheckState(Node) == csCheckedNormal;
        State.checkStateMixed = View->CheckState(Node) == csMixedNormal;
    }
    if (View->ChildCount(Node)) {
        State.expandable = true;
        State.expanded = View->Expanded(Node);
        State.collapsed = !State.expanded;
    }
    const QRect Cell = View->GetDisplayRect(Node);
    State.offscreen = !View->viewport()->rect().intersects(Cell);
    State.invisible = Cell.isEmpty();
    return State;
}

void* TTreeRowAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    switch (Type) {
    case QAccessible::TableCellInterface:
        return static_cast<QAccessibleTableCellInterface*>(this);
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
#ifdef LISTTREE_ACCESSIBLE_ATTRIBUTES
    case QAccessible::AttributesInterface:
        return static_cast<QAccessibleAttributesInterface*>(this);
#endif
    default:
        return nullptr;
    }
}

bool TTreeRowAccessible::isSelected() const
{
    const PVirtualNode Node = this->Node();
    return Node && Tree()->Selected(Node);
}

int TTreeRowAccessible::rowIndex() const
{
    const PVirtualNode Node = this->Node();
    return Node && Tree()->IsVisible(Node) ? int(Tree()->RowOf(Node)) : -1;
}

QStringList TTreeRowAccessible::actionNames() const
{
    const PVirtualNode Node = this->Node();
    if (!Node)
        return {};
    QStringList Names;
    if (Tree()->ShowsCheckBox(Node))
        Names << toggleAction();
    if (Tree()->ChildCount(Node))
        Names << (Tree()->Expanded(Node) ? CollapseAction() : ExpandAction());
    Names << setFocusAction();
    return Names;
}

QString TTreeRowAccessible::localizedActionName(const QString& Name) const
{
    if (Name == ExpandAction() || Name == CollapseAction())
        return Name;
    return QAccessibleActionInterface::localizedActionName(Name);
}

QString TTreeRowAccessible::localizedActionDescription(const QString& Name) const
{
    if (Name == ExpandAction())
        return QStringLiteral("Shows the children");
    if (Name == CollapseAction())
        return QStringLiteral("Hides the children");
    if (Name == toggleAction())
        return QStringLiteral("Ticks or unticks the node with its children");
    return QAccessibleActionInterface::localizedActionDescription(Name);
}

void TTreeRowAccessible::doAction(const QString& Name)
{
    const PVirtualNode Node = this->Node();
    if (!Node)
        return;
    // The tree's signals may delete this interface: nothing of it is used after the change.
    TVirtualStringTree* View = Tree();
    if (Name == toggleAction()) {
        View->ToggleCheck(Node);
    } else if (Name == ExpandAction() || Name == CollapseAction()) {
        View->SetExpanded(Node, Name == ExpandAction());
    } else if (Name == setFocusAction()) {
        View->setFocus(Qt::OtherFocusReason);
        View->SetFocusedNode(Node);
    }
}

QStringList TTreeRowAccessible::keyBindingsForAction(const QString& Name) const
{
    if (Name == toggleAction())
        return {QStringLiteral("Space")};
    if (Name == ExpandAction())
        return {QStringLiteral("Right"), QStringLiteral("+")};
    if (Name == CollapseAction())
        return {QStringLiteral("Left"), QStringLiteral("-")};
    return {};
}

QAccessibleInterface* TreeAccessibleFactory(const QString& Key, QObject* Object)
{
    if (Key == QLatin1String(TVirtualStringTree::staticMetaObject.className()))
        if (auto* Tree = qobject_cast<TVirtualStringTree*>(Object))
            return new TTreeAccessible(Tree);
    return nullptr;
}

}  // namespace

TAccessibleEventSink SetTreeAccessibleEventSink(TAccessibleEventSink Sink)
{
    return std::exchange(EventSink(), std::move(Sink));
}

void InstallTreeAccessibility()
{
    static const bool Installed = (QAccessible::installFactory(&TreeAccessibleFactory), true);
    (void)Installed;
}
