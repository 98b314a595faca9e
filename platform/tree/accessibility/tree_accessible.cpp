// Accessible interface of the tree view. It lives as long as its widget (Qt's accessibility
// cache owns it) and keeps the row interfaces: made only when asked for, one per visible row
// asked about, kept by node. Before any node leaves its place (the tree's
// NodesAboutToBeRemoved), every row interface forgets its node and reads as invalid from then
// on; those interfaces are deleted when the tree tells the change is done (StructureChanged),
// so whoever still holds one during the change reads nothing, never a freed node. It turns
// the tree's signals into the events a screen reader needs.
#include "platform/tree/accessibility/tree_accessible.h"

#include "platform/accessible_events.h"
#include "platform/tree/accessibility/tree_row_accessible.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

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
    QObject::connect(Tree, &TVirtualStringTree::NodesAboutToBeRemoved, Context, [this] { ForgetRows(); });
}

TTreeAccessible::~TTreeAccessible()
{
    FListener.reset();
    ForgetRows();
    DeleteForgottenRows();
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
    if (!AccessibleEventsWanted() || !Tree()->hasFocus() || RowOfVisible(Node) < 0)
        return;
    QAccessibleEvent Event(RowFor(Node), QAccessible::Focus);
    SendAccessibleEvent(Event);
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
    if (!AccessibleEventsWanted() || NodeRow < 0 || FRowCount == Before)
        return;
    const int Changed = int(Expanded ? FRowCount - Before : Before - FRowCount);
    QAccessibleTableModelChangeEvent Event(this, Expanded ? QAccessibleTableModelChangeEvent::RowsInserted
                                                          : QAccessibleTableModelChangeEvent::RowsRemoved);
    Event.setFirstRow(NodeRow + 1);
    Event.setLastRow(NodeRow + Changed);
    Event.setFirstColumn(0);
    Event.setLastColumn(0);
    SendAccessibleEvent(Event);
}

void TTreeAccessible::OnCheckStateChanged()
{
    AnnounceStateChanges();
}

void TTreeAccessible::OnStructureChanged()
{
    DropRows(TDrop::All);
    DeleteForgottenRows();
    FRowCount = Tree()->VisibleCount();
    if (!AccessibleEventsWanted())
        return;
    QAccessibleTableModelChangeEvent Event(this, QAccessibleTableModelChangeEvent::ModelReset);
    SendAccessibleEvent(Event);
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
    if (!AccessibleEventsWanted())
        return;
    for (const TChange& Change : Changes) {
        TTreeRowAccessible* const Row = Change.Row;  // a plain name: lambdas cannot capture bindings in every compiler
        const TTreeRowAccessible::TShownState& Was = Change.Was;
        const TTreeRowAccessible::TShownState& Now = Change.Now;
        // One event per state: a bridge may read only one flag of each. Any change of the box
        // counts as a change of "checked" too, so a bridge that knows no mixed state still
        // tells the reader to look at the box again.
        const auto Announce = [Row](auto Flag) {
            QAccessible::State Changed;
            Flag(Changed);
            QAccessibleStateChangeEvent Event(Row, Changed);
            SendAccessibleEvent(Event);
        };
        if (Now.Check != Was.Check)
            Announce([](QAccessible::State& S) { S.checked = true; });
        if ((Now.Check == csMixedNormal) != (Was.Check == csMixedNormal))
            Announce([](QAccessible::State& S) { S.checkStateMixed = true; });
        if (Now.Expanded != Was.Expanded)
            Announce([](QAccessible::State& S) { S.expanded = S.collapsed = true; });
        if (Now.Selected != Was.Selected) {
            QAccessibleEvent Event(Row, Now.Selected ? QAccessible::Selection : QAccessible::SelectionRemove);
            SendAccessibleEvent(Event);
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

// Rows may be read during the change (a scroll it causes runs handlers): they stay, invalid,
// until it is done.
void TTreeAccessible::ForgetRows()
{
    for (const QAccessible::Id Id : std::as_const(FRows)) {
        if (auto* Row = static_cast<TTreeRowAccessible*>(QAccessible::accessibleInterface(Id)))
            Row->Forget();
        FForgottenRows.push_back(Id);
    }
    FRows.clear();
}

void TTreeAccessible::DeleteForgottenRows()
{
    for (const QAccessible::Id Id : std::exchange(FForgottenRows, {}))
        QAccessible::deleteAccessibleInterface(Id);
}

namespace {

QAccessibleInterface* TreeAccessibleFactory(const QString& Key, QObject* Object)
{
    if (Key == QLatin1String(TVirtualStringTree::staticMetaObject.className()))
        if (auto* Tree = qobject_cast<TVirtualStringTree*>(Object))
            return new TTreeAccessible(Tree);
    return nullptr;
}

}  // namespace

void InstallTreeAccessibility()
{
    static const bool Installed = (QAccessible::installFactory(&TreeAccessibleFactory), true);
    (void)Installed;
}
