// The accessible interface of one row of the tree view: a cell of the tree's table with the
// node's caption, states, level and actions.
#pragma once

#include "platform/tree/virtual_string_tree.h"

#include <QAccessible>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#define LISTTREE_ACCESSIBLE_ATTRIBUTES 1
#include <QAccessibleAttributesInterface>
#endif

class TTreeAccessible;

// One visible row: a cell of the tree's table with the node's states and actions.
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

    // Called by the tree's interface before the node leaves its place: from then on nothing
    // here looks at the node.
    void Forget() { FNode = nullptr; }
    // The node, or nullptr once forgotten or while the tree's update bracket is open (rows are
    // in flux there, and a modal box during a load runs the event loop).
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
