// The accessible interfaces of the tree view and of its rows, shared by their source files
// (tree_accessible.cpp, tree_row_accessible.cpp). Everything else goes through
// tree_accessible.h and Qt's QAccessible.
#pragma once

#include "virtual_string_tree.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

#include <cstdint>
#include <memory>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#define LISTTREE_ACCESSIBLE_ATTRIBUTES 1
#include <QAccessibleAttributesInterface>
#endif

class TTreeAccessible;
class TFocusListener;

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

// The tree: a table of one column whose rows are the visible nodes.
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
