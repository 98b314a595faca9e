// Accessible interface of one row of the tree view: the node's caption, states, level and
// actions, read from the tree on every request (nothing is copied but what was last told).
#include "platform/tree/accessibility/tree_row_accessible.h"

#include "platform/tree/accessibility/tree_accessible.h"
#include "platform/user_command.h"

namespace {

// The string is built on the first call and shared afterwards, so the name offered in
// actionNames() is the same one that doAction() and the description and key lookups compare
// against.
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

}  // namespace

// FShown is filled by CurrentState(), which reads FTable and FNode, so those two must stay
// declared before it in the class. The node must be a live one here.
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

// Reads FNode directly, without the checks in Node(), so it is for rows that still hold their
// node.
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
        // Asked from outside any event of ours: a caption that cannot be had (memory running
        // out) is an empty name, not an exception inside the accessibility bridge.
        try {
            return Tree()->Text(Node);
        } catch (...) {
            return {};
        }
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
    // One call to Node() covers both conditions: a forgotten node or an open update bracket gives
    // an invalid QVariant, as does a key other than Level.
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
    // The cell is in viewport coordinates and Qt expects screen ones; only the corner needs
    // mapping, the size carries over.
    return QRect(Tree()->viewport()->mapToGlobal(Cell.topLeft()), Cell.size());
}

QAccessible::State TTreeRowAccessible::state() const
{
    QAccessible::State State;
    const PVirtualNode Node = this->Node();
    if (!Node) {
        // A client may still hold this interface after its node has gone, so it gets a state
        // marked invalid and the tree is not asked about the node.
        State.invalid = true;
        return State;
    }
    TVirtualStringTree* View = Tree();
    State.selectable = true;
    State.focusable = true;
    State.selected = View->Selected(Node);
    // Selection outlives keyboard focus: when the tree loses focus the row stays selected but is
    // no longer reported as focused.
    State.focused = State.selected && View->hasFocus();
    if (View->ShowsCheckBox(Node)) {
        State.checkable = true;
        State.checked = View->CheckState(Node) == csCheckedNormal;
        State.checkStateMixed = View->CheckState(Node) == csMixedNormal;
    }
    // A leaf gets none of the three flags, so it is not announced as collapsed.
    if (View->ChildCount(Node)) {
        State.expandable = true;
        State.expanded = View->Expanded(Node);
        State.collapsed = !State.expanded;
    }
    const QRect Cell = View->GetDisplayRect(Node);
    // A null rectangle intersects nothing, so a row without a display rectangle is both offscreen
    // and invisible, while one with a rectangle outside the viewport is only offscreen.
    State.offscreen = !View->viewport()->rect().intersects(Cell);
    State.invisible = Cell.isEmpty();
    return State;
}

void* TTreeRowAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    // Each cast picks the matching base before the pointer becomes void*: the bases lie at
    // different addresses within the object, and the caller casts straight back to the interface
    // it asked for.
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
    // Visibility is tested first, so RowOf() is asked only about nodes that have a row.
    return Node && Tree()->IsVisible(Node) ? int(Tree()->RowOf(Node)) : -1;
}

QStringList TTreeRowAccessible::actionNames() const
{
    const PVirtualNode Node = this->Node();
    if (!Node)
        return {};
    // A collapsed parent with a check box offers toggle, Expand and set focus; a leaf without a
    // box offers set focus alone.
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
    // A reader's action is a user's command: a failure is reported, never thrown into Qt.
    TVirtualStringTree* View = Tree();
    // The lambda holds this local by reference and View and Node by value, so it never reaches
    // through this object; it has to run before doAction() returns.
    const QString Action = Name;
    RunUserCommand("Cannot update the tree", [View, Node, &Action] {
        if (Action == toggleAction()) {
            View->ToggleCheck(Node);
        } else if (Action == ExpandAction() || Action == CollapseAction()) {
            // The target state comes from the name, so repeating Expand leaves the node expanded
            // instead of flipping it.
            View->SetExpanded(Node, Action == ExpandAction());
        } else if (Action == setFocusAction()) {
            // The widget takes focus before the node changes, because state() reports a row as
            // focused only while the tree has focus.
            View->setFocus(Qt::OtherFocusReason);
            View->SetFocusedNode(Node);
        }
    });
}

// Set focus, like any unknown name, has no key and gives an empty list.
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
