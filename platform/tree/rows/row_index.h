// The shown rows as runs of consecutive pool slots, so that row -> slot and slot -> row take
// O(log runs) whatever the tree's shape. A load makes nodes in pre-order, so the shown rows
// of a flat list, of a fully expanded tree or of a chain are one run; a run breaks only after a
// collapsed node with children, or where edits put nodes in other slots.
//
// Runs sit in row order in blocks of up to BlockRuns; the blocks form a treap (iterative, with
// parent links) whose nodes count the rows below them. A slot finds its block through an
// interval map from slot ranges to blocks, which stays a few entries per block while rows keep
// the pool's order. Memory follows the runs, not the nodes.
//
// Every edit either completes or leaves the rows as they were. The blocks an edit may need are
// reserved before it changes anything (spare blocks, room for their ids); rows that go in as
// many runs are built aside as a batch of whole blocks and spliced in. The slot map is only a
// shortcut to a row's block: when memory for it runs out midway, the index marks it stale,
// finds rows by walking the blocks, and rebuilds it at the next edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TRowIndex {
    struct TBlock;
    struct TSlab;
    // A block is allocated on its own, or is one of a slab's (see TBatch::Reserve); the slab
    // goes with the last of its blocks.
    struct TBlockFree {
        TSlab* Slab = nullptr;  // not owned: its blocks hold it together
        void operator()(TBlock* Block) const noexcept;
    };
    using TBlockPtr = std::unique_ptr<TBlock, TBlockFree>;
    static TBlockPtr MakeBlock();
    struct TSlabRelease {
        void operator()(TSlab* Slab) const noexcept;
    };

public:
    // A node pool slot, as the node store numbers them (its TSlot); 0 is none. The index
    // knows nodes by these numbers only, which keeps it below the store that owns it.
    using TSlot = std::uint32_t;
    static constexpr std::uint32_t NoRow = ~0u;

    // Rows built aside, in order, as whole blocks of runs: the only allocation a batch's
    // insertion needs. Add throws std::bad_alloc, leaving the batch as it was.
    class TBatch {
    public:
        // The next row; consecutive slots join one run.
        void Add(TSlot Slot) { AddRun(Slot, 1); }
        // The next Length rows, slots First on; they join the last run where they continue it.
        void AddRun(TSlot First, std::uint32_t Length)
        {
            if (Length == 0)
                return;
            if (FLast) {
                TRun& Run = FLast->Runs[FLast->Count - 1];
                if (Run.First + Run.Length == First) {
                    Run.Length += Length;
                    FLast->OwnRows += Length;
                    FRows += Length;
                    FLast->TreeRows = FRows;
                    return;
                }
            }
            StartRun(First, Length);
        }
        std::uint32_t Rows() const { return FRows; }
        std::size_t RunCount() const { return FRuns; }
        // The first run's first slot; 0 for an empty batch.
        TSlot FirstSlot() const { return FUsed ? FBlocks[0]->Runs[0].First : 0; }
        // Lookups while a batch is being built, for rows that are answered from it meanwhile
        // (see indexed_rows.h). SlotAt wants Row < Rows(); RowOf wants the runs in rising
        // slot order, and answers NoRow for a slot the batch does not hold. O(log blocks +
        // BlockRuns).
        TSlot SlotAt(std::uint32_t Row) const;
        std::uint32_t RowOf(TSlot Slot) const;
        // Calls Visit(First, Length) for every run in order.
        template <typename TVisit>
        void ForEachRun(TVisit&& Visit) const
        {
            for (std::size_t b = 0; b < FUsed; ++b)
                for (std::uint32_t i = 0; i < FBlocks[b]->Count; ++i)
                    Visit(FBlocks[b]->Runs[i].First, FBlocks[b]->Runs[i].Length);
        }
        // Heap bytes held.
        std::size_t MemoryBytes() const
        {
            return FBlocks.size() * sizeof(TBlock) + FBlocks.capacity() * sizeof(FBlocks[0]);
        }
        // nullptr while the batch's own counts agree with its runs; otherwise the first broken rule.
        const char* BrokenRule() const;
        // Makes room for Runs runs in all, so that adding them allocates nothing. Room for many
        // blocks is one slab of address space, which the blocks take as runs fill them: rows
        // built over a whole tree touch only the memory they fill, and where the system has
        // huge pages, in a few page faults instead of hundreds.
        void Reserve(std::size_t Runs);
        // Empty again, keeping the room.
        void Restart();

    private:
        friend class TRowIndex;
        void StartRun(TSlot First, std::uint32_t Length);
        // The room for blocks no run has taken goes, for an insertion.
        void DropRoom();
        std::vector<TBlockPtr> FBlocks;  // owned until inserted; the first FUsed hold runs
        std::unique_ptr<TSlab, TSlabRelease> FSlab;  // a share of it: the blocks not taken yet
        std::size_t FUsed = 0;
        TBlock* FLast = nullptr;                       // not owned: FBlocks[FUsed - 1]
        std::uint32_t FRows = 0;
        std::size_t FRuns = 0;
    };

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
    // yet; the rows from Row on move down. Row <= Rows(). Throws std::bad_alloc, changing no row.
    void Insert(std::uint32_t Row, TSlot First, std::uint32_t Length);
    // The batch's rows go in from Row on, as Insert puts one run. Throws std::bad_alloc, changing
    // no row; after Reserve(Batch), and at most one Erase since, it cannot fail.
    void Insert(std::uint32_t Row, TBatch&& Batch);
    // Rows Row .. Row + Count - 1 go; those after them move up. Row + Count <= Rows(). Throws
    // std::bad_alloc, changing no row; after a Reserve it cannot fail.
    void Erase(std::uint32_t Row, std::uint32_t Count);
    // Makes sure that one Erase and then the insertion of Batch need no memory: a caller that
    // edits the index twice reserves first, so the second edit cannot fail after the first.
    // Throws std::bad_alloc, changing no row.
    void Reserve(const TBatch& Batch) { Reserve(EditBlocks, Batch.FBlocks.size()); }
    void Clear() noexcept;
    // Hands back the memory kept for the next edits (spare blocks, room for block ids); the next
    // edit reserves it again. Lets a test start an edit with nothing reserved.
    void ReleaseSpares();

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
    // The new blocks an edit takes at most: each may cut a run in two, and an insertion may also
    // split the block where its rows go in (the batch's own blocks aside).
    static constexpr std::size_t EraseBlocks = 1;
    static constexpr std::size_t InsertBlocks = 2;
    static constexpr std::size_t EditBlocks = EraseBlocks + InsertBlocks;
    // Two neighbouring blocks with at most this many runs between them become one.
    static constexpr std::uint32_t JoinRuns = BlockRuns * 3 / 4;
    struct TBlock {
        std::uint32_t Left = 0, Right = 0, Up = 0;  // treap links, block ids; 0 is none
        std::uint32_t Priority = 0;
        // Rows of this block and of its treap descendants; while the block is in a batch, the
        // batch's rows up to this block's last (so that a batch can find its rows).
        std::uint32_t TreeRows = 0;
        std::uint32_t OwnRows = 0;
        std::uint32_t Count = 0;
        TRun Runs[BlockRuns];
    };

    // Block ids start at 1 (0 is none): block Id is FBlocks[Id - 1].
    TBlock& Block(std::uint32_t Id) { return *FBlocks[Id - 1]; }
    const TBlock& Block(std::uint32_t Id) const { return *FBlocks[Id - 1]; }
    std::uint32_t TreeRows(std::uint32_t Id) const { return Id ? Block(Id).TreeRows : 0; }

    // Spares: the new blocks the edit may take. Allocates only when less is at hand, and then
    // tops up to EditBlocks, so a Reserve(Batch) covers an Erase and an insertion after it.
    void Reserve(std::size_t Spares, std::size_t BatchBlocks)
    {
        if (FMapStale || FSpareBlocks.size() < Spares || FBlocks.capacity() - FBlocks.size() < Spares + BatchBlocks ||
            FFreeIds.capacity() < FBlocks.capacity())
            ReserveMore(Spares, BatchBlocks);
    }
    void ReserveMore(std::size_t Spares, std::size_t BatchBlocks);

    // The treap of blocks. NewBlock takes a spare block; AdoptBlock gives one an id.
    std::uint32_t NewBlock();
    std::uint32_t AdoptBlock(TBlockPtr Block) noexcept;
    void LinkBlockAfter(std::uint32_t Id, std::uint32_t After);  // After 0: first
    // Id after block Last (0: none), the last of the blocks linked into an empty index one by one
    // in order; their right spine's counts are left for the caller, bottom up.
    void LinkBlockLast(std::uint32_t Id, std::uint32_t Last);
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
    // Runs At.. of block Id move to a new block after it.
    void SplitBlock(std::uint32_t Id, std::uint32_t At = BlockRuns / 2);
    void JoinNeighbours(std::uint32_t Id);
    void JoinInto(std::uint32_t Into, std::uint32_t From);
    // Row becomes the first row of a run (0 < Row < Rows()), splitting the run across it.
    void CutAt(std::uint32_t Row);
    // Joins the run ending before Row with the one starting at Row when their slots continue.
    void JoinAt(std::uint32_t Row);

    // The slot map: from each key up to the next, the block that holds the shown ones among
    // those slots. Slots that show no row may map anywhere (RowOf looks in the block).
    std::uint32_t BlockOfSlot(TSlot Slot) const;
    // Marks the map stale when memory for its entries runs out.
    void MapSlots(TSlot First, std::uint32_t Length, std::uint32_t Id) noexcept;
    void MapSlotsInMap(TSlot First, TSlot End, std::uint32_t Id);
    // Built aside: when memory runs out, a map that was sound stays as it was.
    void RebuildSlotMap() noexcept;
    // RowOf's way while the map is stale: the rows block by block.
    std::uint32_t RowOfByWalk(TSlot Slot) const;

    std::vector<TBlockPtr> FBlocks;  // owned, by id - 1; a freed id's entry is empty
    std::vector<std::uint32_t> FFreeIds;           // its capacity covers every id, so freeing never allocates
    std::vector<TBlockPtr> FSpareBlocks;  // owned: what the next edit may take; none of a slab's
    std::uint32_t FTop = 0;  // the treap's root
    std::size_t FRunCount = 0;
    std::map<TSlot, std::uint32_t> FSlotMap;
    TSlot FMappedEnd = 0;  // no slot at or past it was ever mapped
    bool FMapStale = false;      // the map missed an entry for want of memory: RowOf walks the blocks
    std::uint32_t FRandom = 0x9E3779B9u;
};
