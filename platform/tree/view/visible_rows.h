// The tree's rows: the visible nodes in pre-order, looked up through the store's row index
// (logarithmic at any shape, so nothing here is remembered between lookups), with nullptr and
// hidden nodes answered the way the tree's public calls promise.
#pragma once

#include "platform/tree/nodes/node_store.h"

#include <cstdint>

class TVisibleRows {
public:
    explicit TVisibleRows(const TNodeStore& Store) : FStore(Store) {}

    std::uint32_t Count() const { return FStore.VisibleCount(); }
    bool IsVisible(PVirtualNode Node) const { return FStore.IsVisible(Node); }  // false for nullptr
    PVirtualNode First() const { return FStore.FirstVisible(); }
    PVirtualNode Last() const { return FStore.LastVisible(); }
    // nullptr after the last row, or for nullptr and a hidden node
    PVirtualNode Next(PVirtualNode Node) const { return IsVisible(Node) ? FStore.NextVisible(Node) : nullptr; }
    // nullptr before the first row, or for nullptr and a hidden node
    PVirtualNode Previous(PVirtualNode Node) const { return IsVisible(Node) ? FStore.PrevVisible(Node) : nullptr; }
    PVirtualNode NodeAt(std::uint32_t Row) const { return FStore.NodeAtRow(Row); }  // nullptr past the end
    // TNodeStore::NoRow for nullptr and hidden nodes
    std::uint32_t RowOf(PVirtualNode Node) const { return FStore.RowOf(Node); }

private:
    const TNodeStore& FStore;  // not owned: the tree's
};
