// The tree view as assistive technology sees it: a tree (with the table interface) whose
// rows are items named by their captions, with their check, expansion, selection and focus
// states, their level, and actions to tick, expand, collapse and focus them. It depends on
// the tree, never the other way round: it hears the tree's signals and reads its public calls.
#pragma once

#include "platform/accessible_events.h"
#include "platform/tree/virtual_string_tree.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAccessibleEvent;
class TFocusListener;
class TTreeRowAccessible;

// Makes Qt build a TTreeAccessible for every TVirtualStringTree. Idempotent; a program calls
// it once its QApplication exists, before any tree is shown (TApplication does).
void InstallTreeAccessibility();

// The events go through accessible_events.h (SetTreeAccessibleEventSink catches them in tests).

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
    // Before nodes leave their place: every row lets go of its node, and is kept until
    // DeleteForgottenRows.
    void ForgetRows();
    void DeleteForgottenRows();

    // Row interfaces by node. Owned by Qt's accessibility cache under these ids; this map
    // decides when they go.
    mutable QHash<PVirtualNode, QAccessible::Id> FRows;
    std::vector<QAccessible::Id> FForgottenRows;  // rows that let go of their nodes, the same way
    static constexpr qsizetype MaxCachedRows = 4096;
    mutable bool FTrimPending = false;
    std::uint32_t FRowCount = 0;  // rows when last told, to size insertions and removals
    // Owned: filters the tree's events and is the context of our connections to its signals.
    std::unique_ptr<TFocusListener> FListener;
};
