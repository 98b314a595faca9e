// The Qt item model over the tree's nodes: one column, the caption from OnGetText, the check
// state, nothing editable. Structural signals are sent by the tree through the methods below.
#pragma once

#include "check_tracking.h"
#include "node_store.h"

#include <QAbstractItemModel>

class TVirtualStringTree;

class TVirtualTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    TVirtualTreeModel(TVirtualStringTree& Tree, TNodeStore& Store);  // neither owned

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Drags carry the tree's node stream and text; the view moves or copies nodes itself.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // The hidden root for an invalid index.
    PVirtualNode NodeFromIndex(const QModelIndex& Index) const
    {
        return Index.isValid() ? static_cast<PVirtualNode>(Index.internalPointer()) : FStore.Root();
    }
    QModelIndex IndexFromNode(const TVirtualNode* Node) const;   // invalid for the hidden root

    // While frozen the model shows no rows and sends no signals; the tree changes freely and a
    // reset on thawing tells every view at once.
    void Freeze();
    void Thaw();
    bool Frozen() const { return FFrozen; }

    // Brackets for the tree's structural changes (no-ops while frozen).
    void BeginInsert(PVirtualNode Parent, std::uint32_t First, std::uint32_t Last);
    void EndInsert();
    void BeginRemove(PVirtualNode Node);
    void EndRemove();
    void BeginMove(PVirtualNode Node, PVirtualNode NewParent, std::uint32_t NewRow);
    void EndMove();
    void BeginReset();
    void EndReset();
    void NotifyCheckChanges(const TCheckChanges& Changes);
    void NotifyNodeChanged(PVirtualNode Node, const QList<int>& Roles = {});

private:
    TVirtualStringTree& FTree;
    TNodeStore& FStore;
    bool FFrozen = false;
};
