// The row index: runs in blocks, a treap of blocks, and the slot map.
#include "platform/tree/rows/row_index.h"

#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

TRowIndex::TRowIndex() = default;

TRowIndex::~TRowIndex() = default;

// Keeps the vectors' room (and the spare blocks): a whole new set of rows goes in as
// Reserve, Clear, then Insert of a batch, which must not need memory after the Clear.
void TRowIndex::Clear() noexcept
{
    FBlocks.clear();
    FFreeIds.clear();
    FTop = 0;
    FRunCount = 0;
    FSlotMap.clear();
    FMappedEnd = 0;
    FMapStale = false;
}

void TRowIndex::ReleaseSpares()
{
    std::vector<TBlockPtr>().swap(FSpareBlocks);
    FBlocks.shrink_to_fit();
    FFreeIds.shrink_to_fit();  // below FBlocks' room: the next Reserve grows it
}

std::size_t TRowIndex::MemoryBytes() const
{
    const std::size_t Blocks = FBlocks.size() - FFreeIds.size() + FSpareBlocks.size();
    return Blocks * sizeof(TBlock) + FBlocks.capacity() * sizeof(FBlocks[0]) +
           FFreeIds.capacity() * sizeof(FFreeIds[0]) + FSpareBlocks.capacity() * sizeof(FSpareBlocks[0]) +
           FSlotMap.size() * 48;
}

// ---- blocks and slabs

// A slab's header; its blocks follow it.
struct TRowIndex::TSlab {
    std::size_t Capacity = 0;
    std::size_t Taken = 0;
    std::size_t Holders = 1;  // its blocks taken and alive, and the batch's share while it lasts
    // The header and Blocks blocks after it.
    static std::size_t Bytes(std::size_t Blocks)
    {
        return (sizeof(TSlab) + alignof(TBlock) - 1) / alignof(TBlock) * alignof(TBlock) + Blocks * sizeof(TBlock);
    }
    TBlock* At(std::size_t Index) { return reinterpret_cast<TBlock*>(reinterpret_cast<std::byte*>(this) + Bytes(Index)); }
};

TRowIndex::TBlockPtr TRowIndex::MakeBlock() { return TBlockPtr(new TBlock()); }

void TRowIndex::TBlockFree::operator()(TBlock* Block) const noexcept
{
    if (!Slab) {
        delete Block;
        return;
    }
    Block->~TBlock();
    TSlabRelease()(Slab);
}

void TRowIndex::TSlabRelease::operator()(TSlab* Slab) const noexcept
{
    if (--Slab->Holders == 0) {
        Slab->~TSlab();
        FreeBlock(Slab);
    }
}

// ---- reserving

namespace {
// Room for at least Size elements, growing geometrically so that reserving before every edit
// stays amortised O(1).
template <typename T>
void Grow(std::vector<T>& Vector, std::size_t Size)
{
    if (Vector.capacity() < Size)
        Vector.reserve(std::max(Size, Vector.capacity() * 2));
}

// Slot's row among a block's rows; NoRow when no run of the block holds it. (For the index's
// blocks and a batch's alike.)
template <typename TBlockOfRuns>
std::uint32_t RowWithin(const TBlockOfRuns& B, std::uint32_t Slot)
{
    std::uint32_t Row = 0;
    for (std::uint32_t i = 0; i < B.Count; ++i) {
        if (Slot - B.Runs[i].First < B.Runs[i].Length)  // unsigned: also false below First
            return Row + (Slot - B.Runs[i].First);
        Row += B.Runs[i].Length;
    }
    return TRowIndex::NoRow;
}
}  // namespace

void TRowIndex::ReserveMore(std::size_t Spares, std::size_t BatchBlocks)
{
    if (FMapStale)
        RebuildSlotMap();  // a try: while memory stays short, RowOf keeps walking the blocks
    if (FSpareBlocks.size() < Spares) {
        FSpareBlocks.reserve(EditBlocks);
        while (FSpareBlocks.size() < EditBlocks)
            FSpareBlocks.push_back(MakeBlock());
    }
    if (FBlocks.capacity() - FBlocks.size() < Spares + BatchBlocks)
        Grow(FBlocks, FBlocks.size() + EditBlocks + BatchBlocks);
    Grow(FFreeIds, FBlocks.capacity());
}

void TRowIndex::TBatch::StartRun(TSlot First, std::uint32_t Length)
{
    if (!FLast || FLast->Count == BlockRuns) {
        if (FUsed == FBlocks.size()) {
            if (FSlab && FSlab->Taken < FSlab->Capacity) {
                FBlocks.push_back(TBlockPtr(::new (FSlab->At(FSlab->Taken)) TBlock(), TBlockFree{FSlab.get()}));
                ++FSlab->Taken;
                ++FSlab->Holders;
            } else {
                FBlocks.push_back(MakeBlock());
            }
        }
        FLast = FBlocks[FUsed++].get();
    }
    FLast->Runs[FLast->Count++] = {First, Length};
    FLast->OwnRows += Length;
    FRows += Length;
    FLast->TreeRows = FRows;
    ++FRuns;
}

TRowIndex::TSlot TRowIndex::TBatch::SlotAt(std::uint32_t Row) const
{
    // The first block whose rows so far pass Row.
    const auto Used = FBlocks.begin() + std::ptrdiff_t(FUsed);
    const auto It = std::upper_bound(FBlocks.begin(), Used, Row,
                                     [](std::uint32_t R, const TBlockPtr& B) { return R < B->TreeRows; });
    const TBlock& B = **It;
    Row -= B.TreeRows - B.OwnRows;
    const std::uint32_t At = RunAt(B, Row);
    return B.Runs[At].First + Row;
}

std::uint32_t TRowIndex::TBatch::RowOf(TSlot Slot) const
{
    // The last block that starts at or before Slot.
    const auto Used = FBlocks.begin() + std::ptrdiff_t(FUsed);
    const auto It = std::upper_bound(FBlocks.begin(), Used, Slot,
                                     [](TSlot S, const TBlockPtr& B) { return S < B->Runs[0].First; });
    if (It == FBlocks.begin())
        return NoRow;
    const TBlock& B = **std::prev(It);
    const std::uint32_t Row = RowWithin(B, Slot);
    return Row == NoRow ? NoRow : B.TreeRows - B.OwnRows + Row;
}

const char* TRowIndex::TBatch::BrokenRule() const
{
    std::uint32_t Rows = 0;
    std::size_t Runs = 0;
    const TRun* Previous = nullptr;
    for (std::size_t b = 0; b < FUsed; ++b) {
        const TBlock& B = *FBlocks[b];
        if (B.Count == 0 || B.Count > BlockRuns)
            return "a batch's block holds no runs, or too many";
        std::uint32_t Own = 0;
        for (std::uint32_t i = 0; i < B.Count; ++i) {
            const TRun& Run = B.Runs[i];
            if (Run.Length == 0)
                return "an empty run in a batch";
            if (Previous && Previous->First + Previous->Length == Run.First)
                return "a batch's run continues the one before it";
            Own += Run.Length;
            Previous = &Run;
        }
        Runs += B.Count;
        Rows += Own;
        if (Own != B.OwnRows || Rows != B.TreeRows)
            return "a batch's block counts other rows than its runs hold";
    }
    if (Rows != FRows || Runs != FRuns || (FUsed ? FLast != FBlocks[FUsed - 1].get() : FLast != nullptr))
        return "a batch's counts are off";
    return nullptr;
}

void TRowIndex::TBatch::Reserve(std::size_t Runs)
{
    // From 2 MiB of blocks on (a huge page, where the system has them) a slab is worth it.
    constexpr std::size_t SlabBlocks = (std::size_t(2) << 20) / sizeof(TBlock);
    const std::size_t Blocks = (Runs + BlockRuns - 1) / BlockRuns;
    const std::size_t InSlab = FSlab ? FSlab->Capacity - FSlab->Taken : 0;
    const std::size_t Missing = Blocks - std::min(Blocks, FBlocks.size() + InSlab);
    FBlocks.reserve(Blocks);
    if (Missing >= SlabBlocks && !FSlab) {
        void* Memory = AllocateBlock(TSlab::Bytes(Missing));
        if (!Memory)
            throw std::bad_alloc();
        UseHugePages(Memory, TSlab::Bytes(Missing));
        FSlab.reset(::new (Memory) TSlab{Missing});
        return;
    }
    while (FBlocks.size() * BlockRuns < Runs)
        FBlocks.push_back(MakeBlock());
}

void TRowIndex::TBatch::DropRoom()
{
    FBlocks.resize(FUsed);
    // A slab's pages past its last block go back: where they are one huge page, it was faulted
    // in whole (a flat list's collapse takes one block of room for a million).
    if (FSlab) {
        DiscardPages(FSlab->At(FSlab->Taken), FSlab->At(FSlab->Capacity));
        FSlab->Capacity = FSlab->Taken;
    }
}

void TRowIndex::TBatch::Restart()
{
    for (std::size_t i = 0; i < FUsed; ++i)
        *FBlocks[i] = TBlock();
    FUsed = 0;
    FLast = nullptr;
    FRows = 0;
    FRuns = 0;
}

// ---- the treap of blocks

std::uint32_t TRowIndex::NewBlock()
{
    // A spare from Reserve; past what an edit was reserved for (a fault), a new one.
    TBlockPtr Fresh;
    if (FSpareBlocks.empty()) {
        Fresh = MakeBlock();
    } else {
        Fresh = std::move(FSpareBlocks.back());
        FSpareBlocks.pop_back();
        *Fresh = TBlock();
    }
    return AdoptBlock(std::move(Fresh));
}

std::uint32_t TRowIndex::AdoptBlock(TBlockPtr Fresh) noexcept
{
    // xorshift: priorities only need to look random to the shape of the edits
    FRandom ^= FRandom << 13;
    FRandom ^= FRandom >> 17;
    FRandom ^= FRandom << 5;
    Fresh->Priority = FRandom;
    std::uint32_t Id;
    if (FFreeIds.empty()) {
        FBlocks.push_back(std::move(Fresh));  // within the room Reserve made
        Id = std::uint32_t(FBlocks.size());
    } else {
        Id = FFreeIds.back();
        FFreeIds.pop_back();
        FBlocks[Id - 1] = std::move(Fresh);
    }
    return Id;
}

void TRowIndex::Recount(std::uint32_t Id)
{
    TBlock& B = Block(Id);
    B.TreeRows = TreeRows(B.Left) + B.OwnRows + TreeRows(B.Right);
}

void TRowIndex::AddRows(std::uint32_t Id, std::int64_t Delta)
{
    // Counts wrap modulo 2^32 on the way and come back: no count ever exceeds the rows.
    Block(Id).OwnRows += std::uint32_t(Delta);
    for (std::uint32_t Up = Id; Up; Up = Block(Up).Up)
        Block(Up).TreeRows += std::uint32_t(Delta);
}

void TRowIndex::RotateUp(std::uint32_t Id)
{
    TBlock& X = Block(Id);
    const std::uint32_t ParentId = X.Up;
    TBlock& P = Block(ParentId);
    const std::uint32_t Grand = P.Up;
    if (P.Left == Id) {
        P.Left = X.Right;
        if (X.Right)
            Block(X.Right).Up = ParentId;
        X.Right = ParentId;
    } else {
        P.Right = X.Left;
        if (X.Left)
            Block(X.Left).Up = ParentId;
        X.Left = ParentId;
    }
    P.Up = Id;
    X.Up = Grand;
    if (!Grand)
        FTop = Id;
    else if (Block(Grand).Left == ParentId)
        Block(Grand).Left = Id;
    else
        Block(Grand).Right = Id;
    Recount(ParentId);
    Recount(Id);
}

void TRowIndex::LinkBlockAfter(std::uint32_t Id, std::uint32_t After)
{
    TBlock& B = Block(Id);
    B.Left = B.Right = B.Up = 0;
    B.TreeRows = B.OwnRows;
    if (!FTop) {
        FTop = Id;
        return;
    }
    // The in-order place right after After: its right child's leftmost left link, or its own right.
    std::uint32_t Parent;
    bool AsLeft = true;
    if (!After) {
        Parent = FTop;
    } else if (!Block(After).Right) {
        Parent = After;
        AsLeft = false;
    } else {
        Parent = Block(After).Right;
    }
    if (AsLeft)
        while (Block(Parent).Left)
            Parent = Block(Parent).Left;
    (AsLeft ? Block(Parent).Left : Block(Parent).Right) = Id;
    B.Up = Parent;
    for (std::uint32_t Up = Parent; Up; Up = Block(Up).Up)
        Block(Up).TreeRows += B.OwnRows;
    while (B.Up && B.Priority > Block(B.Up).Priority)
        RotateUp(Id);
}

void TRowIndex::LinkBlockLast(std::uint32_t Id, std::uint32_t Last)
{
    // The blocks of the right spine with a lower priority go below it, as its left subtree; their
    // subtrees are final then, and are counted.
    TBlock& B = Block(Id);
    std::uint32_t Below = 0;
    std::uint32_t Up = Last;
    while (Up && Block(Up).Priority < B.Priority) {
        Recount(Up);
        Below = Up;
        Up = Block(Up).Up;
    }
    B.Left = Below;
    B.Right = 0;
    B.Up = Up;
    B.TreeRows = B.OwnRows;
    if (Below)
        Block(Below).Up = Id;
    if (Up)
        Block(Up).Right = Id;
    else
        FTop = Id;
}

void TRowIndex::UnlinkBlock(std::uint32_t Id)
{
    TBlock& B = Block(Id);
    // Down until it has at most one child, keeping the heap order above it.
    while (B.Left && B.Right)
        RotateUp(Block(B.Left).Priority > Block(B.Right).Priority ? B.Left : B.Right);
    const std::uint32_t Child = B.Left ? B.Left : B.Right;
    const std::uint32_t Parent = B.Up;
    if (Child)
        Block(Child).Up = Parent;
    if (!Parent)
        FTop = Child;
    else if (Block(Parent).Left == Id)
        Block(Parent).Left = Child;
    else
        Block(Parent).Right = Child;
    for (std::uint32_t Up = Parent; Up; Up = Block(Up).Up)
        Block(Up).TreeRows -= B.OwnRows;
    // A slab's block is no spare: it would hold the whole slab.
    if (FSpareBlocks.size() < FSpareBlocks.capacity() && !FBlocks[Id - 1].get_deleter().Slab)
        FSpareBlocks.push_back(std::move(FBlocks[Id - 1]));
    else
        FBlocks[Id - 1].reset();
    FFreeIds.push_back(Id);  // within its capacity: it covers every id
}

std::uint32_t TRowIndex::FirstBlock() const
{
    std::uint32_t Id = FTop;
    while (Id && Block(Id).Left)
        Id = Block(Id).Left;
    return Id;
}

std::uint32_t TRowIndex::LastBlock() const
{
    std::uint32_t Id = FTop;
    while (Id && Block(Id).Right)
        Id = Block(Id).Right;
    return Id;
}

std::uint32_t TRowIndex::NextBlock(std::uint32_t Id) const
{
    if (std::uint32_t Next = Block(Id).Right) {
        while (Block(Next).Left)
            Next = Block(Next).Left;
        return Next;
    }
    std::uint32_t Up = Block(Id).Up;
    while (Up && Block(Up).Right == Id) {
        Id = Up;
        Up = Block(Up).Up;
    }
    return Up;
}

std::uint32_t TRowIndex::PrevBlock(std::uint32_t Id) const
{
    if (std::uint32_t Prev = Block(Id).Left) {
        while (Block(Prev).Right)
            Prev = Block(Prev).Right;
        return Prev;
    }
    std::uint32_t Up = Block(Id).Up;
    while (Up && Block(Up).Left == Id) {
        Id = Up;
        Up = Block(Up).Up;
    }
    return Up;
}

std::uint32_t TRowIndex::RowsBefore(std::uint32_t Id) const
{
    std::uint32_t Rows = TreeRows(Block(Id).Left);
    for (std::uint32_t Up = Block(Id).Up; Up; Id = Up, Up = Block(Up).Up)
        if (Block(Up).Right == Id)
            Rows += TreeRows(Block(Up).Left) + Block(Up).OwnRows;
    return Rows;
}

std::uint32_t TRowIndex::LocateRow(std::uint32_t& Row) const
{
    std::uint32_t Id = FTop;
    for (;;) {
        const TBlock& B = Block(Id);
        const std::uint32_t Left = TreeRows(B.Left);
        if (Row < Left) {
            Id = B.Left;
            continue;
        }
        Row -= Left;
        if (Row < B.OwnRows)
            return Id;
        Row -= B.OwnRows;
        Id = B.Right;
    }
}

std::uint32_t TRowIndex::RunAt(const TBlock& B, std::uint32_t& Row)
{
    std::uint32_t At = 0;
    while (Row >= B.Runs[At].Length)
        Row -= B.Runs[At++].Length;
    return At;
}

// ---- lookups

TRowIndex::TSlot TRowIndex::SlotAt(std::uint32_t Row) const
{
    if (Row >= Rows())
        return 0;
    const TBlock& B = Block(LocateRow(Row));
    const std::uint32_t At = RunAt(B, Row);
    return B.Runs[At].First + Row;
}

std::uint32_t TRowIndex::RowOf(TSlot Slot) const
{
    if (FMapStale)
        return Slot ? RowOfByWalk(Slot) : NoRow;
    const std::uint32_t Id = BlockOfSlot(Slot);
    if (!Slot || !Id || Id > FBlocks.size() || !FBlocks[Id - 1])
        return NoRow;
    const std::uint32_t Row = RowWithin(Block(Id), Slot);
    return Row == NoRow ? NoRow : RowsBefore(Id) + Row;
}

std::uint32_t TRowIndex::RowOfByWalk(TSlot Slot) const
{
    std::uint32_t Row = 0;
    for (std::uint32_t Id = FirstBlock(); Id; Id = NextBlock(Id)) {
        if (const std::uint32_t Within = RowWithin(Block(Id), Slot); Within != NoRow)
            return Row + Within;
        Row += Block(Id).OwnRows;
    }
    return NoRow;
}

// ---- runs within blocks

void TRowIndex::InsertRun(std::uint32_t Id, std::uint32_t At, TRun Run)
{
    if (Block(Id).Count == BlockRuns) {
        if (At == BlockRuns) {
            // After its last run: the front of the next block when it has room, else a block of
            // its own (so appends fill blocks, and no two thin blocks come of it).
            const std::uint32_t Next = NextBlock(Id);
            if (Next && Block(Next).Count < BlockRuns) {
                Id = Next;
            } else {
                const std::uint32_t New = NewBlock();
                LinkBlockAfter(New, Id);
                Id = New;
            }
            At = 0;
        } else {
            SplitBlock(Id);
            if (At > BlockRuns / 2) {
                Id = NextBlock(Id);
                At -= BlockRuns / 2;
            }
        }
    }
    TBlock& B = Block(Id);
    std::memmove(&B.Runs[At + 1], &B.Runs[At], (B.Count - At) * sizeof(TRun));
    B.Runs[At] = Run;
    ++B.Count;
    ++FRunCount;
    AddRows(Id, Run.Length);
    MapSlots(Run.First, Run.Length, Id);
}

void TRowIndex::RemoveRun(std::uint32_t Id, std::uint32_t At)
{
    TBlock& B = Block(Id);
    const std::uint32_t Length = B.Runs[At].Length;
    std::memmove(&B.Runs[At], &B.Runs[At + 1], (B.Count - At - 1) * sizeof(TRun));
    --B.Count;
    --FRunCount;
    AddRows(Id, -std::int64_t(Length));
    if (B.Count == 0)
        UnlinkBlock(Id);
    else
        JoinNeighbours(Id);
}

void TRowIndex::SplitBlock(std::uint32_t Id, std::uint32_t Keep)
{
    const std::uint32_t New = NewBlock();
    TBlock& B = Block(Id);
    TBlock& N = Block(New);
    N.Count = B.Count - Keep;
    std::memcpy(N.Runs, &B.Runs[Keep], N.Count * sizeof(TRun));
    B.Count = Keep;
    std::uint32_t Moved = 0;
    for (std::uint32_t i = 0; i < N.Count; ++i)
        Moved += N.Runs[i].Length;
    AddRows(Id, -std::int64_t(Moved));
    N.OwnRows = Moved;
    LinkBlockAfter(New, Id);
    for (std::uint32_t i = 0; i < N.Count; ++i)
        MapSlots(N.Runs[i].First, N.Runs[i].Length, New);
}

void TRowIndex::JoinInto(std::uint32_t Into, std::uint32_t From)
{
    TBlock& I = Block(Into);
    TBlock& F = Block(From);
    std::memcpy(&I.Runs[I.Count], F.Runs, F.Count * sizeof(TRun));
    const std::uint32_t Moved = F.OwnRows;
    for (std::uint32_t i = 0; i < F.Count; ++i)
        MapSlots(F.Runs[i].First, F.Runs[i].Length, Into);
    I.Count += F.Count;
    F.Count = 0;
    AddRows(From, -std::int64_t(Moved));
    AddRows(Into, Moved);
    UnlinkBlock(From);
}

void TRowIndex::JoinNeighbours(std::uint32_t Id)
{
    if (const std::uint32_t Next = NextBlock(Id); Next && Block(Id).Count + Block(Next).Count <= JoinRuns)
        JoinInto(Id, Next);
    else if (const std::uint32_t Prev = PrevBlock(Id); Prev && Block(Prev).Count + Block(Id).Count <= JoinRuns)
        JoinInto(Prev, Id);
}

void TRowIndex::CutAt(std::uint32_t Row)
{
    std::uint32_t Offset = Row;
    const std::uint32_t Id = LocateRow(Offset);
    const std::uint32_t At = RunAt(Block(Id), Offset);
    if (Offset == 0)
        return;
    TRun& Run = Block(Id).Runs[At];
    const TRun Tail{Run.First + Offset, Run.Length - Offset};
    Run.Length = Offset;
    AddRows(Id, -std::int64_t(Tail.Length));
    InsertRun(Id, At + 1, Tail);
}

void TRowIndex::JoinAt(std::uint32_t Row)
{
    if (Row == 0 || Row >= Rows())
        return;
    std::uint32_t Before = Row - 1;
    const std::uint32_t BeforeId = LocateRow(Before);
    const std::uint32_t BeforeAt = RunAt(Block(BeforeId), Before);
    TRun& Left = Block(BeforeId).Runs[BeforeAt];
    if (Before + 1 != Left.Length)
        return;  // Row is inside a run
    std::uint32_t After = Row;
    const std::uint32_t AfterId = LocateRow(After);
    const std::uint32_t AfterAt = RunAt(Block(AfterId), After);
    const TRun Right = Block(AfterId).Runs[AfterAt];
    if (Left.First + Left.Length != Right.First)
        return;
    Left.Length += Right.Length;
    AddRows(BeforeId, Right.Length);
    MapSlots(Right.First, Right.Length, BeforeId);
    RemoveRun(AfterId, AfterAt);
}

// ---- edits

void TRowIndex::Insert(std::uint32_t Row, TSlot First, std::uint32_t Length)
{
    if (Length == 0)
        return;
    Reserve(InsertBlocks, 0);  // the last that may fail
    if (!FTop) {
        const std::uint32_t Id = NewBlock();
        LinkBlockAfter(Id, 0);
        InsertRun(Id, 0, {First, Length});
        return;
    }
    if (Row > 0 && Row < Rows())
        CutAt(Row);
    // The new rows go before run At of block Id (At == Count: after its last).
    std::uint32_t Id, At;
    if (Row == Rows()) {
        Id = LastBlock();
        At = Block(Id).Count;
    } else {
        std::uint32_t Offset = Row;
        Id = LocateRow(Offset);
        At = RunAt(Block(Id), Offset);
    }
    if (Row > 0) {  // the run before continues into the new slots: a load's append
        const std::uint32_t PrevId = At > 0 ? Id : PrevBlock(Id);
        TRun& Prev = Block(PrevId).Runs[At > 0 ? At - 1 : Block(PrevId).Count - 1];
        if (Prev.First + Prev.Length == First) {
            Prev.Length += Length;
            AddRows(PrevId, Length);
            MapSlots(First, Length, PrevId);
            JoinAt(Row + Length);
            if (FSlotMap.size() > 4 * FRunCount + 64)
                RebuildSlotMap();
            return;
        }
    }
    if (At < Block(Id).Count && First + Length == Block(Id).Runs[At].First) {  // the new slots lead into the next run
        Block(Id).Runs[At] = {First, Length + Block(Id).Runs[At].Length};
        AddRows(Id, Length);
        MapSlots(First, Length, Id);
    } else {
        InsertRun(Id, At, {First, Length});
    }
    if (FSlotMap.size() > 4 * FRunCount + 64)
        RebuildSlotMap();
}

void TRowIndex::Insert(std::uint32_t Row, TBatch&& Batch)
{
    if (Batch.FUsed == 0)
        return;
    Batch.DropRoom();
    Reserve(InsertBlocks, Batch.FBlocks.size());  // the last that may fail
    // Row becomes the first row of a run, and the batch's blocks go after block After (0: first).
    std::uint32_t After = 0;
    if (Row == Rows()) {
        After = LastBlock();
    } else if (Row > 0) {
        CutAt(Row);
        std::uint32_t Offset = Row;
        const std::uint32_t Id = LocateRow(Offset);
        const std::uint32_t At = RunAt(Block(Id), Offset);
        if (At == 0) {
            After = PrevBlock(Id);
        } else {
            SplitBlock(Id, At);
            After = Id;
        }
    }
    // Into an empty index the blocks go as a treap built in one pass, each on the right spine.
    const bool Empty = !FTop;
    for (TBlockPtr& Each : Batch.FBlocks) {
        const std::uint32_t Id = AdoptBlock(std::move(Each));
        if (Empty)
            LinkBlockLast(Id, After);
        else
            LinkBlockAfter(Id, After);
        const TBlock& B = Block(Id);
        // Runs in rising slot order past the map's last key, once that key names this block,
        // are mapped already: a batch in pool order needs a lookup a block, not a run.
        TSlot MappedFrom = ~TSlot(0);
        for (std::uint32_t i = 0; i < B.Count; ++i) {
            const TRun& Run = B.Runs[i];
            if (Run.First >= MappedFrom) {
                FMappedEnd = std::max(FMappedEnd, Run.First + Run.Length);
                continue;
            }
            MapSlots(Run.First, Run.Length, Id);
            MappedFrom = !FMapStale && FSlotMap.rbegin()->second == Id ? FSlotMap.rbegin()->first : ~TSlot(0);
        }
        After = Id;
    }
    if (Empty)
        for (std::uint32_t Up = After; Up; Up = Block(Up).Up)
            Recount(Up);  // the right spine, bottom up: the rest was counted as it left it
    FRunCount += Batch.FRuns;
    const std::uint32_t Rows = Batch.FRows;
    Batch = TBatch();
    // Where the batch's slots continue the rows around it, the runs join.
    JoinAt(Row + Rows);
    JoinAt(Row);
    if (FSlotMap.size() > 4 * FRunCount + 64)
        RebuildSlotMap();
}

void TRowIndex::Erase(std::uint32_t Row, std::uint32_t Count)
{
    if (Count == 0)
        return;
    Reserve(EraseBlocks, 0);  // the last that may fail
    while (Count > 0) {
        std::uint32_t Offset = Row;
        const std::uint32_t Id = LocateRow(Offset);
        TBlock& B = Block(Id);
        if (Offset == 0 && B.OwnRows <= Count) {  // the whole block goes
            Count -= B.OwnRows;
            FRunCount -= B.Count;
            B.Count = 0;
            AddRows(Id, -std::int64_t(B.OwnRows));
            UnlinkBlock(Id);
            continue;
        }
        const std::uint32_t At = RunAt(B, Offset);
        TRun& Run = B.Runs[At];
        const TRun Old = Run;
        const std::uint32_t Gone = std::min(Old.Length - Offset, Count);
        Count -= Gone;
        if (Gone == Old.Length) {
            RemoveRun(Id, At);
        } else if (Offset == 0) {  // the rest of the run keeps its slots' map entries
            Run = {Old.First + Gone, Old.Length - Gone};
            AddRows(Id, -std::int64_t(Gone));
        } else if (Offset + Gone == Old.Length) {
            Run.Length = Offset;
            AddRows(Id, -std::int64_t(Gone));
        } else {
            Run.Length = Offset;
            AddRows(Id, -std::int64_t(Old.Length - Offset));
            InsertRun(Id, At + 1, {Old.First + Offset + Gone, Old.Length - Offset - Gone});
        }
    }
    JoinAt(Row);
    if (Rows() > 0) {  // whole blocks gone may leave thin neighbours
        std::uint32_t Near = std::min(Row, Rows() - 1);
        JoinNeighbours(LocateRow(Near));
    }
    if (FSlotMap.size() > 4 * FRunCount + 64)
        RebuildSlotMap();
}

// ---- the slot map

std::uint32_t TRowIndex::BlockOfSlot(TSlot Slot) const
{
    const auto It = FSlotMap.upper_bound(Slot);
    return It == FSlotMap.begin() ? 0 : std::prev(It)->second;
}

void TRowIndex::MapSlots(TSlot First, std::uint32_t Length, std::uint32_t Id) noexcept
{
    if (FMapStale)
        return;  // rebuilt whole at the next edit
    const TSlot End = First + Length;
    // Past the last key, mapped to this block already: a batch of rows in pool order, block
    // after block, mostly comes here (O(1) where the lookup below is a walk down the map).
    if (!FSlotMap.empty() && First >= FSlotMap.rbegin()->first && FSlotMap.rbegin()->second == Id) {
        FMappedEnd = std::max(FMappedEnd, End);
        return;
    }
    try {
        // Past every slot mapped so far (and so past every key): a key of its own at the end.
        if (First >= FMappedEnd) {
            FSlotMap.emplace_hint(FSlotMap.end(), First, Id);
            FMappedEnd = End;
            return;
        }
        MapSlotsInMap(First, End, Id);
    } catch (const std::bad_alloc&) {
        FMapStale = true;
        FSlotMap.clear();
    }
}

void TRowIndex::MapSlotsInMap(TSlot First, TSlot End, std::uint32_t Id)
{
    const auto Next = FSlotMap.upper_bound(First);
    const std::uint32_t AtFirst = Next == FSlotMap.begin() ? 0 : std::prev(Next)->second;
    if (AtFirst == Id && (Next == FSlotMap.end() || Next->first >= End)) {
        FMappedEnd = std::max(FMappedEnd, End);
        return;  // already so: an append to the last block, or a run that stays in its block
    }
    const std::uint32_t AtEnd = BlockOfSlot(End);
    FSlotMap.erase(FSlotMap.lower_bound(First), FSlotMap.upper_bound(End));
    const auto After = FSlotMap.lower_bound(First);
    const std::uint32_t Before = After == FSlotMap.begin() ? 0 : std::prev(After)->second;
    if (Before != Id)
        FSlotMap.emplace_hint(After, First, Id);
    // Slots from End on keep their block, unless none of them was ever mapped.
    if (End < FMappedEnd && AtEnd != Id)
        FSlotMap.emplace(End, AtEnd);
    FMappedEnd = std::max(FMappedEnd, End);
}

void TRowIndex::RebuildSlotMap() noexcept
{
    std::map<TSlot, std::uint32_t> Old;
    Old.swap(FSlotMap);
    const TSlot OldEnd = FMappedEnd;
    const bool WasStale = FMapStale;
    FMappedEnd = 0;
    FMapStale = false;
    for (std::uint32_t Id = FirstBlock(); Id && !FMapStale; Id = NextBlock(Id))
        for (std::uint32_t i = 0; i < Block(Id).Count; ++i)
            MapSlots(Block(Id).Runs[i].First, Block(Id).Runs[i].Length, Id);
    if (FMapStale && !WasStale) {  // the old map was sound, only larger
        FSlotMap.swap(Old);
        FMappedEnd = OldEnd;
        FMapStale = false;
    }
}

// ---- self-check

const char* TRowIndex::BrokenRule() const
{
    // A stale map is not read (RowOf walks the blocks), so only the rest is checked then.
    std::size_t Runs = 0, Blocks = 0;
    const TRun* Previous = nullptr;
    for (std::uint32_t Id = FirstBlock(); Id; Id = NextBlock(Id)) {
        const TBlock& B = Block(Id);
        ++Blocks;
        if (B.Count == 0 || B.Count > BlockRuns)
            return "a block holds no runs, or too many";
        if (B.Left && Block(B.Left).Up != Id)
            return "a block's left child names another parent";
        if (B.Right && Block(B.Right).Up != Id)
            return "a block's right child names another parent";
        if (B.Up && Block(B.Up).Priority < B.Priority)
            return "a block outranks its parent";
        if (B.TreeRows != TreeRows(B.Left) + B.OwnRows + TreeRows(B.Right))
            return "a block's row count is not its own rows plus its children's";
        std::uint32_t Own = 0;
        for (std::uint32_t i = 0; i < B.Count; ++i) {
            const TRun& Run = B.Runs[i];
            if (Run.Length == 0)
                return "an empty run";
            if (Previous && Previous->First + Previous->Length == Run.First)
                return "a run continues the one before it";
            Own += Run.Length;
            ++Runs;
            Previous = &Run;
            // Every slot of the run maps to this block.
            if (FMapStale)
                continue;
            auto It = FSlotMap.upper_bound(Run.First);
            if (It == FSlotMap.begin() || std::prev(It)->second != Id)
                return "a run's first slot maps to another block";
            for (; It != FSlotMap.end() && It->first < Run.First + Run.Length; ++It)
                if (It->second != Id)
                    return "a run's slots map to another block";
        }
        if (Own != B.OwnRows)
            return "a block's own row count is not the sum of its runs";
    }
    if (FTop && Block(FTop).Up != 0)
        return "the treap's root has a parent";
    if (Runs != FRunCount)
        return "the run count is off";
    if (Blocks != FBlocks.size() - FFreeIds.size())
        return "a block is neither in the treap nor free";
    return nullptr;
}
