// The tree's rows: the visible nodes in pre-order, looked up through the store's per-node row
// counts. The last few lookups are remembered until the rows change, so neighbouring rows are
// a step away instead of a walk from the root (a walk down a million-level chain is a million
// steps).
#pragma once

#include "node_store.h"

#include <array>
#include <cstdint>

class TVisibleRows {
public:
    explicit TVisibleRows(const TNodeStore& Store) : FStore(Store) {}

    std::uint32_t Count() const { return FStore.VisibleCount(); }
    bool IsVisible(PVirtualNode Node) const;  // false for nullptr
    PVirtualNode First() const;
    PVirtualNode Last() const;
    // nullptr after the last row, before the first, and for nullptr or a hidden node. Node's
    // own row is mostly remembered already (the step before found it), so checking that it
    // is shown costs nothing then.
    PVirtualNode Next(PVirtualNode Node) const;
    PVirtualNode Previous(PVirtualNode Node) const;
    PVirtualNode NodeAt(std::uint32_t Row) const;    // nullptr past the end
    std::uint32_t RowOf(PVirtualNode Node) const;    // Node must be visible

    // Whenever nodes or rows change: a remembered row may have moved, or its node gone.
    void Forget() const { FKnown.fill({}); }

private:
    void Note(PVirtualNode Node, std::uint32_t Row) const;
    // To is one row from From (Step +1 or -1): remembered too when From's row is known.
    void NoteStep(PVirtualNode From, PVirtualNode To, int Step) const;
    PVirtualNode KnownNodeNear(std::uint32_t Row, std::uint32_t& KnownRow) const;

    const TNodeStore& FStore;  // not owned: the tree's
    struct TKnownRow {
        PVirtualNode Node = nullptr;  // not owned
        std::uint32_t Row = 0;
    };
    mutable std::array<TKnownRow, 4> FKnown;
    mutable unsigned FNextKnown = 0;
};
