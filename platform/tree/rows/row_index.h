// The shown rows as runs of consecutive pool slots, so that row -> slot and slot -> row take
// O(log runs) whatever the tree's shape. A load makes nodes in pre-order, so the shown rows
// of a flat list, of a fully expanded tree or of a chain are one run; a run breaks only after a
// collapsed node with children, or where edits put nodes in other slots.
//
// Runs sit in row order in blocks of up to BlockRuns; the blocks form a treap (iterative, with
// parent links) whose nodes count the rows below them. A slot finds its block through an
// interval map from slot ranges to blocks, which stays a few entries per block while rows keep
// the pool's order. Memory follows the runs, not the nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TRowIndex {
public:
    // A node pool slot, as the node store numbers them (its TNodeIndex); 0 is none. The index
    // knows nodes by these numbers only, which keeps it below the store that owns it.
    using TSlot = std::uint32_t;
    static constexpr std::uint32_t NoRow = ~0u;

    TRowIndex();
    ~TRowIndex();
    TRowIndex(const TRowIndex&) = delete;
    TRowIndex& operator=(const TRowIndex&) = delete;

    std::uint32_t Rows() const { return FTop ? Block(FTop).TreeRows : 0; }
    // 0 at or past Rows().
    TSlot SlotAt(std::uint32_t Row) const;
    // NoRow for a slot that shows no row.
    std::uint32_t RowOf(TSlot Slot) const;

    // Rows Row .. Row + Length - 1 become slots First .. First + Length - 1, which show no row
    // yet; the rows from Row on move down. Row <= Rows().
    void Insert(std::uint32_t Row, TSlot First, std::uint32_t Length);
    // Rows Row .. Row + Count - 1 go; those after them move up. Row + Count <= Rows().
    void Erase(std::uint32_t Row, std::uint32_t Count);
    void Clear();

    std::size_t RunCount() const { return FRunCount; }
    // Heap bytes held, the slot map's entries counted at a typical 48 bytes each.
    std::size_t MemoryBytes() const;

    // Calls Visit(First, Length) for every run in row order.
    template <typename TVisit>
    void ForEachRun(TVisit&& Visit) const
    {
        for (std::uint32_t Id = FirstBlock(); Id; Id = NextBlock(Id))
            for (std::uint32_t i = 0; i < Block(Id).Count; ++i)
                Visit(Block(Id).Runs[i].First, Block(Id).Runs[i].Length);
    }
    // nullptr while the index's own bookkeeping holds (counts, links, order, the slot map,
    // runs that do not continue each other); otherwise the first broken rule.
    const char* BrokenRule() const;

private:
    struct TRun {
        TSlot First;
        std::uint32_t Length;
    };
    static constexpr std::uint32_t BlockRuns = 64;
    // Two neighbouring blocks with at most this many runs between them become one.
    static constexpr std::uint32_t JoinRuns = BlockRuns * 3 / 4;
    struct TBlock {
        std::uint32_t Left = 0, Right = 0, Up = 0;  // treap links, block ids; 0 is none
        std::uint32_t Priority = 0;
        std::uint32_t TreeRows = 0;  // rows of this block and of its treap descendants
        std::uint32_t OwnRows = 0;
        std::uint32_t Count = 0;
        TRun Runs[BlockRuns];
    };

    TBlock& Block(std::uint32_t Id) { return *FBlocks[Id]; }
    const TBlock& Block(std::uint32_t Id) const { return *FBlocks[Id]; }
    std::uint32_t TreeRows(std::uint32_t Id) const { return Id ? Block(Id).TreeRows : 0; }

    // The treap of blocks.
    std::uint32_t NewBlock();
    void LinkBlockAfter(std::uint32_t Id, std::uint32_t After);  // After 0: first
    void UnlinkBlock(std::uint32_t Id);                          // and frees it
    void RotateUp(std::uint32_t Id);
    void Recount(std::uint32_t Id);
    void AddRows(std::uint32_t Id, std::int64_t Delta);  // to a block's own rows, and up the treap
    std::uint32_t FirstBlock() const;
    std::uint32_t LastBlock() const;
    std::uint32_t NextBlock(std::uint32_t Id) const;
    std::uint32_t PrevBlock(std::uint32_t Id) const;
    std::uint32_t RowsBefore(std::uint32_t Id) const;
    // The block holding Row (< Rows()); Row becomes the row within it.
    std::uint32_t LocateRow(std::uint32_t& Row) const;
    // The run of a block holding a row of it; Row becomes the offset within the run.
    static std::uint32_t RunAt(const TBlock& B, std::uint32_t& Row);

    // Runs within blocks.
    void InsertRun(std::uint32_t Id, std::uint32_t At, TRun Run);
    void RemoveRun(std::uint32_t Id, std::uint32_t At);
    void SplitBlock(std::uint32_t Id);
    void JoinNeighbours(std::uint32_t Id);
    void JoinInto(std::uint32_t Into, std::uint32_t From);
    // Row becomes the first row of a run (0 < Row < Rows()), splitting the run across it.
    void CutAt(std::uint32_t Row);
    // Joins the run ending before Row with the one starting at Row when their slots continue.
    void JoinAt(std::uint32_t Row);

    // The slot map: from each key up to the next, the block that holds the shown ones among
    // those slots. Slots that show no row may map anywhere (RowOf looks in the block).
    std::uint32_t BlockOfSlot(TSlot Slot) const;
    void MapSlots(TSlot First, std::uint32_t Length, std::uint32_t Id);
    void RebuildSlotMap();

    std::vector<std::unique_ptr<TBlock>> FBlocks;  // owned, by id; [0] is unused
    std::vector<std::uint32_t> FFreeIds;
    std::uint32_t FTop = 0;  // the treap's root
    std::size_t FRunCount = 0;
    std::map<TSlot, std::uint32_t> FSlotMap;
    TSlot FMappedEnd = 0;  // no slot at or past it was ever mapped
    std::uint32_t FRandom = 0x9E3779B9u;
};
