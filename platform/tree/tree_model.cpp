// The Qt item model over the node store.
#include "tree_model.h"

#include "drag_payload.h"
#include "node_stream.h"
#include "virtual_string_tree.h"

#include <QApplication>
#include <QPalette>

// Presents the node store to Qt's views as a model of one column whose indexes carry the node's
// pointer. Changes of structure are announced in pairs, Begin before the store changes and End
// after it. While frozen, the model reports no rows and sends no notifications, so the store can
// change without them, and Thaw resets the model to make views read everything again. Freezing or
// thawing between a Begin and its End would drop one half of the pair.
TVirtualTreeModel::TVirtualTreeModel(TVirtualStringTree& Tree, TNodeStore& Store)
    : QAbstractItemModel(&Tree), FTree(Tree), FStore(Store)
{
}

namespace {

// A row shows a few dozen characters, but laying text out costs time in proportion to its
// whole length: a caption of millions would stall every paint for seconds. The view gets the
// head of such a caption (never half of a surrogate pair); the node keeps all of it.
QString DisplayText(QString Caption)
{
    constexpr qsizetype MaxDisplayLength = 4096;
    if (Caption.size() <= MaxDisplayLength)
        return Caption;
    // If the 4096th unit opens a surrogate pair, its other half lies beyond the cut, so only 4095
    // units are kept.
    const qsizetype Keep = Caption.at(MaxDisplayLength - 1).isHighSurrogate() ? MaxDisplayLength - 1 : MaxDisplayLength;
    return Caption.left(Keep);
}

}  // namespace

QModelIndex TVirtualTreeModel::IndexFromNode(const TVirtualNode* Node) const
{
    // Qt stands for the root by an invalid index, so top-level nodes get an invalid parent and the
    // root itself never appears as a row.
    if (!Node || FStore.IsRoot(Node) || FFrozen)
        return {};
    return createIndex(static_cast<int>(Node->Index), 0, const_cast<PVirtualNode>(Node));
}

QModelIndex TVirtualTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    // hasIndex() without its virtual rowCount(): a view asks this once per top-level row when
    // it lays out, so it is on the path to the first paint of a million-row tree.
    if (FFrozen || Row < 0 || Column != 0 || Parent.column() > 0)
        return {};
    const PVirtualNode ParentNode = NodeFromIndex(Parent);
    const PVirtualNode Node = FStore.ChildAt(ParentNode, static_cast<std::uint32_t>(Row));
    // This check takes the place of an upper bound on Row: it relies on ChildAt giving null for a
    // row past the last child.
    if (!Node)
        return {};
    return createIndex(Row, 0, Node);
}

QModelIndex TVirtualTreeModel::parent(const QModelIndex& Child) const
{
    if (!Child.isValid())
        return {};
    return IndexFromNode(FStore.Parent(NodeFromIndex(Child)));
}

int TVirtualTreeModel::rowCount(const QModelIndex& Parent) const
{
    if (FFrozen || Parent.column() > 0)
        return 0;
    const std::uint32_t Count = FStore.ChildCount(NodeFromIndex(Parent));
    // Qt counts rows in int; without the limit, a larger count could turn negative.
    return Count > INT_MAX ? INT_MAX : static_cast<int>(Count);
}

int TVirtualTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TVirtualTreeModel::hasChildren(const QModelIndex& Parent) const
{
    return !FFrozen && Parent.column() <= 0 && NodeFromIndex(Parent)->FirstChild != 0;
}

QVariant TVirtualTreeModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const PVirtualNode Node = NodeFromIndex(Index);
    switch (Role) {
    case Qt::DisplayRole:
        return DisplayText(FTree.Text(Node));
    case Qt::CheckStateRole:
        // An empty value means no box at all, whereas Qt::Unchecked would make the view draw an
        // empty one.
        if (!FTree.ShowsCheckBox(Node))
            return {};
        return Node->CheckState == csCheckedNormal ? Qt::Checked
               : Node->CheckState == csMixedNormal ? Qt::PartiallyChecked
                                                   : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (Node->CutMark)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    default:
        return {};
    }
}

bool TVirtualTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (!Index.isValid() || Role != Qt::CheckStateRole)
        return false;
    const PVirtualNode Node = NodeFromIndex(Index);
    if (!FTree.ShowsCheckBox(Node))
        return false;
    // A value that does not convert to a number reads as 0, which is Qt::Unchecked, and so clears
    // the box.
    const auto State = static_cast<Qt::CheckState>(Value.toInt());
    if (State != Qt::Checked && State != Qt::Unchecked)
        return false;  // mixed is derived from the children, never set
    FTree.SetCheckState(Node, State == Qt::Checked ? csCheckedNormal : csUncheckedNormal);
    return true;
}

Qt::ItemFlags TVirtualTreeModel::flags(const QModelIndex& Index) const
{
    // The invalid index is the empty space around the rows, where a drop is still accepted.
    if (!Index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (FTree.ShowsCheckBox(NodeFromIndex(Index)))
        Flags |= Qt::ItemIsUserCheckable;
    return Flags;
}

QStringList TVirtualTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(NodeStreamMimeType), QStringLiteral("text/plain"), QString::fromLatin1(OversizedDragMimeType)};
}

void TVirtualTreeModel::Freeze()
{
    if (FFrozen)
        return;
    beginResetModel();
    // Set inside the reset, so that views answering its end already find an empty model and ask
    // for no node afterwards.
    FFrozen = true;
    endResetModel();
}

void TVirtualTreeModel::Thaw()
{
    if (!FFrozen)
        return;
    beginResetModel();
    // Cleared before the reset ends, because views read the rows again in response to that and
    // would otherwise still count none.
    FFrozen = false;
    endResetModel();
}

// First and Last are the rows the new nodes will have, both included: three nodes added after five
// children are rows 5 to 7.
void TVirtualTreeModel::BeginInsert(PVirtualNode Parent, std::uint32_t First, std::uint32_t Last)
{
    if (!FFrozen)
        beginInsertRows(IndexFromNode(Parent), static_cast<int>(First), static_cast<int>(Last));
}

void TVirtualTreeModel::EndInsert()
{
    if (!FFrozen)
        endInsertRows();
}

// Reads the node's parent and row, so it must be called while the node is still linked in its
// place.
void TVirtualTreeModel::BeginRemove(PVirtualNode Node)
{
    if (!FFrozen)
        beginRemoveRows(IndexFromNode(FStore.Parent(Node)), static_cast<int>(Node->Index), static_cast<int>(Node->Index));
}

void TVirtualTreeModel::EndRemove()
{
    if (!FFrozen)
        endRemoveRows();
}

// NewRow is counted as Qt does, before the node leaves its old place: moving row 1 of four
// siblings to the end passes 4. Qt refuses a move that changes nothing (here to 1 or 2) or that
// goes into the node's own subtree, so callers must not announce one.
void TVirtualTreeModel::BeginMove(PVirtualNode Node, PVirtualNode NewParent, std::uint32_t NewRow)
{
    if (!FFrozen) {
        const QModelIndex From = IndexFromNode(FStore.Parent(Node));
        const int Row = static_cast<int>(Node->Index);
        beginMoveRows(From, Row, Row, IndexFromNode(NewParent), static_cast<int>(NewRow));
    }
}

void TVirtualTreeModel::EndMove()
{
    if (!FFrozen)
        endMoveRows();
}

void TVirtualTreeModel::BeginReset()
{
    if (!FFrozen)
        beginResetModel();
}

void TVirtualTreeModel::EndReset()
{
    if (!FFrozen)
        endResetModel();
}

void TVirtualTreeModel::NotifyCheckChanges(const TCheckChanges& Changes)
{
    if (FFrozen)
        return;
    const QList<int> Roles{Qt::CheckStateRole};
    for (const PVirtualNode Node : Changes.Nodes) {
        const QModelIndex Index = IndexFromNode(Node);
        emit dataChanged(Index, Index, Roles);
    }
    // One signal spans all the children of such a parent, so a thousand changed siblings cost one
    // signal instead of a thousand. The parent itself is outside that range.
    for (const PVirtualNode Parent : Changes.ParentsOfChangedChildren) {
        const PVirtualNode First = FStore.FirstChild(Parent);
        if (!First)
            continue;
        emit dataChanged(IndexFromNode(First), IndexFromNode(FStore.LastChild(Parent)), Roles);
    }
}

void TVirtualTreeModel::NotifyNodeChanged(PVirtualNode Node, const QList<int>& Roles)
{
    // The root has no index, so there is no row whose change could be announced.
    if (FFrozen || FStore.IsRoot(Node))
        return;
    const QModelIndex Index = IndexFromNode(Node);
    emit dataChanged(Index, Index, Roles);
}
