// The node arena: allocation, linking and iterative teardown.
#include "platform/tree/nodes/node_store.h"

#include "platform/memory.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace {
std::size_t AlignUp(std::size_t Value, std::size_t Align) { return (Value + Align - 1) / Align * Align; }
}  // namespace

bool TNodeStore::IsLive(const TVirtualNode* Node)
{
    if (SlotIsPoisoned(Node))
        return false;  // a free slot: its header must not be read
    return Node->Index != FreeMark;
}

TNodeStore::TNodeStore(TNodeDataType DataType)
{
    SetDataType(DataType);
    FRoot.Expanded = 1;  // the root always shows its children, and counts no row of its own
    FRoot.VisibleCount = 0;
}

TNodeStore::~TNodeStore() { Clear(); }

void TNodeStore::ReleaseChunks()
{
    // Memory handed back to the allocator goes unpoisoned: it is someone else's next.
    for (const TChunk& Chunk : FChunks)
        UnpoisonSlots(Chunk.get(), (ChunkMask + 1) * FStride);
    FChunks.clear();
    FSlotEnd = 0;
    FMadeAtLevel.fill({});  // a new chunk may take an old one's addresses under other slots
}

void TNodeStore::SetDataType(TNodeDataType DataType)
{
    if (FLiveCount != 0 || FHighWater != 1)
        throw std::logic_error("the node data type is settled once the tree has made a node");
    ReleaseChunks();  // PrepareChild may have made one, for slots of the old size
    FDataType = DataType;
    const std::size_t Align = std::max(alignof(TVirtualNode), DataType.Align);
    FDataOffset = AlignUp(sizeof(TVirtualNode), DataType.Align);
    FStride = AlignUp(FDataOffset + DataType.Size, Align);
}

TNodeIndex TNodeStore::SlotOf(const TVirtualNode* Node) const
{
    if (IsRoot(Node))
        return RootSlot;
    if (Node->Index != 0)
        return At(Node->PrevSibling)->NextSibling;
    // A first child: the next sibling's link names it; an only child's own link names itself.
    return Node->NextSibling ? At(Node->NextSibling)->PrevSibling : Node->PrevSibling;
}

PVirtualNode TNodeStore::ChildAtFromNearest(const TVirtualNode* Parent, std::uint32_t Row) const
{
    const std::uint32_t Count = ChildCount(Parent);
    if (Row >= Count)
        return nullptr;
    PVirtualNode Node;
    std::uint32_t NodeRow;
    // Start from whichever known position is nearest: first, last, or the cursor.
    if (Row <= Count - 1 - Row) {
        Node = FirstChild(Parent);
        NodeRow = 0;
    } else {
        Node = LastChild(Parent);
        NodeRow = Count - 1;
    }
    TChildCursor& Cursor = CursorFor(Parent);
    if (Cursor.Parent == Parent) {
        const std::uint32_t CursorRow = Cursor.Node->Index;
        const auto Distance = [](std::uint32_t A, std::uint32_t B) { return A > B ? A - B : B - A; };
        if (Distance(CursorRow, Row) < Distance(NodeRow, Row)) {
            Node = Cursor.Node;
            NodeRow = CursorRow;
        }
    }
    for (; NodeRow < Row; ++NodeRow)
        Node = At(Node->NextSibling);
    for (; NodeRow > Row; --NodeRow)
        Node = At(Node->PrevSibling);
    Cursor = {Parent, Node};
    return Node;
}

// A chunk is only virtual space until nodes are written into it. Where the system has huge
// pages, chunks are backed by them, except the first chunk's first 2 MiB (a small tree keeps
// to small pages): a million-node load then takes a few hundred page faults instead of
// fourteen thousand. Where faults are slow, the first chunk's 3,600 small ones had cost a
// load about 60 ms (measured at 4 s per GiB of small pages).
TNodeStore::TChunk TNodeStore::NewChunk(std::size_t Bytes) const
{
    void* Chunk = AllocateBlock(Bytes);
    if (!Chunk)
        throw std::bad_alloc();
    constexpr std::size_t SmallPagesFirst = std::size_t(2) << 20;
    if (!FChunks.empty())
        UseHugePages(Chunk, Bytes);
    else if (Bytes > SmallPagesFirst)
        UseHugePages(static_cast<std::byte*>(Chunk) + SmallPagesFirst, Bytes - SmallPagesFirst);
    PoisonSlots(Chunk, Bytes);  // no slot of it is a node yet
    return TChunk(static_cast<std::byte*>(Chunk));
}

void TNodeStore::TChunkFree::operator()(std::byte* Chunk) const noexcept { FreeBlock(Chunk); }

TNodeIndex TNodeStore::AllocateSlotInNewChunk()
{
    if (FHighWater >= MaxSlots)
        throw std::length_error("too many nodes");
    FChunks.push_back(NewChunk((ChunkMask + 1) * FStride));
    FSlotEnd = TNodeIndex(FChunks.size() << ChunkShift);
    UnpoisonSlots(At(FHighWater), FStride);
    return FHighWater++;
}

void TNodeStore::PrepareChild(const TVirtualNode* Parent)
{
    if (!IsRoot(Parent) && Parent->Level >= MaxNodeLevel)
        ThrowTooDeep();
    if (!FFreeList) {
        const TNodeIndex Slot = AllocateSlot();  // makes sure the slot's chunk exists
        --FHighWater;
        PoisonSlots(At(Slot), FStride);
    }
}

void TNodeStore::ThrowTooDeep() { throw std::length_error("the tree is too deep"); }

void TNodeStore::AddRow(PVirtualNode Parent, PVirtualNode Node, TNodeIndex Slot)
{
    const bool Top = IsRoot(Parent);
    if (!Top && !ShowsChildren(Parent))
        return;
    try {
        if (Top)
            FRows.Append(Slot, 1);
        else
            FRows.Insert(RowAfter(Parent), Slot, 1);
    } catch (...) {
        ReleaseSlot(Node, Slot);
        throw;
    }
}

TNodeIndex TNodeStore::AddDetached(std::uint32_t Level)
{
    if (Level > MaxNodeLevel)
        ThrowTooDeep();
    const TNodeIndex Slot = AllocateSlot();
    const PVirtualNode Node = ::new (At(Slot)) TVirtualNode();
    Node->Level = Level;
    Node->PrevSibling = Slot;  // its own only sibling, so SlotOf finds it
    FDataType.Construct(Data(Node));
    ++FLiveCount;
    ++FDetachedTops;
    return Slot;
}

TNodeStore::TSlotNode TNodeStore::AddDetachedChild(TSlotNode Parent, TSlotNode After)
{
    if (Parent.Node->Level >= MaxNodeLevel)
        ThrowTooDeep();
    const TNodeIndex Slot = AllocateSlot();
    const PVirtualNode Node = ::new (At(Slot)) TVirtualNode();
    FDataType.Construct(Data(Node));
    ++FLiveCount;
    Node->Parent = Parent.Slot;
    Node->Level = Parent.Node->Level + 1;
    if (Parent.Node->CheckState == csCheckedNormal) {  // as AddChild's
        Node->CheckState = csCheckedNormal;
        Parent.Node->ChildWeight += csCheckedNormal;
    }
    // The links as AddChild makes them: the first child's back link names the last child.
    if (After.Node) {
        Node->Index = After.Node->Index + 1;
        Node->PrevSibling = After.Slot;
        After.Node->NextSibling = Slot;
        At(Parent.Node->FirstChild)->PrevSibling = Slot;
    } else {
        Parent.Node->FirstChild = Slot;
        Node->PrevSibling = Slot;
    }
    return {Node, Slot};
}

void TNodeStore::Renumber(PVirtualNode From, std::uint32_t Index)
{
    for (PVirtualNode Node = From; Node; Node = At(Node->NextSibling))
        Node->Index = Index++;
}

TNodeIndex TNodeStore::Unlink(PVirtualNode Node)
{
    InvalidateCursor();
    const TNodeIndex Slot = SlotOf(Node);
    if (const std::uint32_t Row = FRows.RowOf(Slot); Row != NoRow)
        FRows.Erase(Row, Node->VisibleCount);
    const PVirtualNode Parent = this->Parent(Node);
    const PVirtualNode First = At(Parent->FirstChild);
    const PVirtualNode Next = At(Node->NextSibling);
    if (Node == First) {
        Parent->FirstChild = Node->NextSibling;
        if (Next)
            Next->PrevSibling = Node->PrevSibling;  // it inherits the pointer to the last sibling
    } else {
        At(Node->PrevSibling)->NextSibling = Node->NextSibling;
        if (Next)
            Next->PrevSibling = Node->PrevSibling;
        else
            First->PrevSibling = Node->PrevSibling;  // Node was the last
    }
    if (Next)
        Renumber(Next, Node->Index);
    Parent->ChildWeight -= Node->CheckState;
    if (Parent->Expanded)
        AddVisibleRows(Parent, -std::int64_t(Node->VisibleCount));
    if (!Parent->FirstChild && !IsRoot(Parent))
        Parent->Expanded = 0;  // nothing left to show
    Node->Parent = 0;
    Node->NextSibling = 0;
    Node->PrevSibling = Slot;
    Node->Index = 0;
    ++FDetachedTops;
    return Slot;
}

void TNodeStore::Attach(TNodeIndex Slot, PVirtualNode Parent, PVirtualNode BeforeSibling)
{
    AttachAll(std::span(&Slot, 1), Parent, BeforeSibling);
}

void TNodeStore::CheckDepth(std::span<const TNodeIndex> Slots, const TVirtualNode* Parent) const
{
    // A subtree made at its new depth needs no walk at all.
    const std::uint32_t Base = IsRoot(Parent) ? 0 : Parent->Level + 1;
    for (const TNodeIndex Slot : Slots) {
        const PVirtualNode Node = At(Slot);
        std::uint64_t Height = 0;
        if (Node->Level != Base) {
            for (PVirtualNode Walk = Node; Walk; Walk = NextInSubtree(Walk, Node))
                Height = std::max<std::uint64_t>(Height, Walk->Level - Node->Level);
        }
        if (Base + Height > MaxNodeLevel)
            ThrowTooDeep();
    }
}

void TNodeStore::AttachAll(std::span<const TNodeIndex> Slots, PVirtualNode Parent, PVirtualNode BeforeSibling)
{
    if (Slots.empty())
        return;
    // All or nothing: whatever may fail (the depth, the rows' memory) is settled before any
    // change.
    CheckDepth(Slots, Parent);
    TRowIndex::TBatch Rows;
    if (ShowsChildren(Parent))
        for (const TNodeIndex Slot : Slots)
            CollectRows(At(Slot), true, false, Rows);
    FRows.Reserve(Rows);
    AttachReserved(Slots, Parent, BeforeSibling, std::move(Rows));
}

void TNodeStore::Move(PVirtualNode Node, PVirtualNode Parent, PVirtualNode BeforeSibling)
{
    // All or nothing, as AttachAll: Unlink's rows go and the new ones come in edits of the
    // index reserved together, and nothing else allocates.
    const TNodeIndex Slot = SlotOf(Node);
    CheckDepth(std::span(&Slot, 1), Parent);
    TRowIndex::TBatch Rows;
    if (ShowsChildren(Parent))  // the unlink cannot show it if it was not
        CollectRows(Node, true, false, Rows);
    FRows.Reserve(Rows);
    Unlink(Node);
    AttachReserved(std::span(&Slot, 1), Parent, BeforeSibling, std::move(Rows));
}

void TNodeStore::AttachReserved(std::span<const TNodeIndex> Slots, PVirtualNode Parent, PVirtualNode BeforeSibling,
                                TRowIndex::TBatch&& Rows) noexcept
{
    InvalidateCursor();
    const std::uint32_t Base = IsRoot(Parent) ? 0 : Parent->Level + 1;
    for (const TNodeIndex Slot : Slots) {
        const PVirtualNode Node = At(Slot);
        if (Node->Level == Base)
            continue;
        Node->Level = Base;
        for (PVirtualNode Walk = NextInSubtree(Node, Node); Walk; Walk = NextInSubtree(Walk, Node))
            Walk->Level = this->Parent(Walk)->Level + 1;
    }

    // Where the new subtrees go, read while the links and numbers still agree: between After
    // (none: they become the first children) and BeforeSibling (none: they become the last).
    if (ShowsChildren(Parent))
        FRows.Insert(BeforeSibling ? RowOf(BeforeSibling) : RowAfter(Parent), std::move(Rows));
    const PVirtualNode First = FirstChild(Parent);
    const TNodeIndex BeforeSlot = BeforeSibling ? SlotOf(BeforeSibling) : 0;
    const TNodeIndex AfterSlot = BeforeSibling ? (BeforeSibling == First ? 0 : BeforeSibling->PrevSibling)
                                               : (First ? First->PrevSibling : 0);
    const TNodeIndex LastNew = Slots.back();

    // Link them as one run. The first child's back link names the last child, as in AddChild.
    std::uint32_t Index = AfterSlot ? At(AfterSlot)->Index + 1 : 0;
    const TNodeIndex ParentSlot = SlotOf(Parent);
    for (std::size_t I = 0; I < Slots.size(); ++I) {
        const PVirtualNode Node = At(Slots[I]);
        Node->Parent = ParentSlot;
        Node->Index = Index++;
        Node->NextSibling = I + 1 < Slots.size() ? Slots[I + 1] : BeforeSlot;
        if (I > 0)
            Node->PrevSibling = Slots[I - 1];
        Parent->ChildWeight += Node->CheckState;
        --FDetachedTops;
    }
    const PVirtualNode FirstNew = At(Slots.front());
    if (AfterSlot) {
        FirstNew->PrevSibling = AfterSlot;
        At(AfterSlot)->NextSibling = Slots.front();
    } else {
        FirstNew->PrevSibling = BeforeSibling ? BeforeSibling->PrevSibling : LastNew;  // the last child
        Parent->FirstChild = Slots.front();
    }
    if (BeforeSibling) {
        BeforeSibling->PrevSibling = LastNew;
        Renumber(BeforeSibling, Index);  // once for the whole run
    } else if (First) {
        First->PrevSibling = LastNew;
    }

    std::int64_t NewRows = 0;
    for (const TNodeIndex Slot : Slots)
        NewRows += At(Slot)->VisibleCount;
    if (Parent->Expanded)
        AddVisibleRows(Parent, NewRows);
}

void TNodeStore::ReleaseSlot(PVirtualNode Node, TNodeIndex Slot)
{
    FDataType.Destroy(Data(Node));
    Node->Parent = 0;
    Node->Index = FreeMark;
    Node->Expanded = 0;  // so that a sweep of the pool for expanded nodes passes over free slots
    Node->FirstChild = FFreeList;
    FFreeList = Slot;
    --FLiveCount;
    PoisonSlots(Node, FStride);
}

void TNodeStore::Free(TNodeIndex TopSlot)
{
    InvalidateCursor();
    // Post-order without a stack: descend to a leaf, free it, go on with its sibling or parent.
    const PVirtualNode Top = At(TopSlot);
    PVirtualNode Node = Top;
    TNodeIndex Slot = TopSlot;
    --FDetachedTops;
    for (;;) {
        if (Node->FirstChild) {
            Slot = Node->FirstChild;
            Node = At(Slot);
            continue;
        }
        if (Node == Top) {
            ReleaseSlot(Node, Slot);
            return;
        }
        // The node being freed is always its parent's first remaining child, so the parent's
        // FirstChild names the slot of whatever comes next.
        PVirtualNode Next;
        TNodeIndex NextSlot;
        if (Node->NextSibling) {
            NextSlot = Node->NextSibling;
            Next = At(NextSlot);
            Parent(Node)->FirstChild = NextSlot;
        } else {
            Next = Parent(Node);
            Next->FirstChild = 0;
            NextSlot = Next == Top ? TopSlot : Parent(Next)->FirstChild;
        }
        ReleaseSlot(Node, Slot);
        Node = Next;
        Slot = NextSlot;
    }
}

void TNodeStore::Clear()
{
    InvalidateCursor();
    for (TNodeIndex Slot = 1; Slot < FHighWater; ++Slot) {
        const PVirtualNode Node = At(Slot);
        if (IsLive(Node))
            FDataType.Destroy(Data(Node));
    }
    ReleaseChunks();
    FHighWater = 1;
    FFreeList = 0;
    FLiveCount = 0;
    FRoot.FirstChild = 0;
    FRoot.ChildWeight = 0;
    FRoot.CheckState = csUncheckedNormal;
    FRoot.VisibleCount = 0;
    FRows.Clear();
    FPoolMayBeInPreOrder = true;
    FDetachedTops = 0;
}

void TNodeStore::AddVisibleRows(PVirtualNode Parent, std::int64_t Delta)
{
    // Counts wrap modulo 2^32 on the way down and come back: no count ever exceeds the nodes.
    for (PVirtualNode Node = Parent; Node && Node->Expanded; Node = this->Parent(Node))
        Node->VisibleCount += std::uint32_t(Delta);
}

void TNodeStore::SetExpanded(PVirtualNode Node, bool Expand)
{
    if (IsRoot(Node) || !Node->FirstChild || bool(Node->Expanded) == Expand)
        return;
    std::uint32_t ChildRows = 0;
    for (PVirtualNode Child = FirstChild(Node); Child; Child = NextSibling(Child))
        ChildRows += Child->VisibleCount;
    // All or nothing: the index changes in one edit that either completes or throws having
    // changed nothing; the counts and the flag, which cannot fail, follow.
    if (const std::uint32_t Row = RowOf(Node); Row != NoRow) {
        if (Expand) {
            TRowIndex::TBatch Rows;
            CollectRows(Node, false, false, Rows);
            FRows.Insert(Row + 1, std::move(Rows));
        } else {
            FRows.Erase(Row + 1, ChildRows);
        }
    }
    Node->Expanded = Expand;
    Node->VisibleCount = Expand ? 1 + ChildRows : 1;
    AddVisibleRows(Parent(Node), Expand ? std::int64_t(ChildRows) : -std::int64_t(ChildRows));
}

namespace {

// Visits Top's subtree in one iterative pass, calling Enter before a node's children and Leave
// after them.
template <typename TEnter, typename TLeave>
void WalkSubtree(const TNodeStore& Store, PVirtualNode Top, TEnter&& Enter, TLeave&& Leave)
{
    PVirtualNode Node = Top;
    Enter(Node);
    for (;;) {
        if (Node->FirstChild) {
            Node = Store.FirstChild(Node);
            Enter(Node);
            continue;
        }
        for (;;) {
            Leave(Node);
            if (Node == Top)
                return;
            if (Node->NextSibling) {
                Node = Store.NextSibling(Node);
                Enter(Node);
                break;
            }
            Node = Store.Parent(Node);
        }
    }
}

}  // namespace

void TNodeStore::CollectRows(const TVirtualNode* Top, bool WithTop, bool AllExpanded, TRowIndex::TBatch& Rows) const
{
    if (WithTop)
        Rows.Add(SlotOf(Top));
    // Pre-order over the shown part, with slots from the links, so no node is asked for its own.
    TNodeIndex Slot = WithTop && !Top->Expanded && !AllExpanded ? 0 : Top->FirstChild;
    while (Slot) {
        Rows.Add(Slot);
        const TVirtualNode* Node = At(Slot);
        if (Node->FirstChild && (AllExpanded || Node->Expanded)) {
            Slot = Node->FirstChild;
            continue;
        }
        while (!Node->NextSibling) {
            Node = Parent(Node);
            if (Node == Top)
                return;
        }
        Slot = Node->NextSibling;
    }
}

// With no free slot and the pool in pre-order (parents before children, each subtree a block
// of consecutive slots: what a load and appends make), every count follows from one backward
// pass over the pool, each node read once and its parent nearby; the rows are then one run.
// A walk of the links reads every node twice, once down and once back up. Returns false once
// the pool turns out not to be in pre-order, having changed nothing.
bool TNodeStore::ExpandAllInPoolOrder()
{
    if (FFreeList || FDetachedTops || !FPoolMayBeInPreOrder)
        return false;  // the walk would not reach a detached subtree to set it back
    const TNodeIndex End = FHighWater;
    // All that may fail comes first: the rows, and a record of the flags the pass overwrites,
    // to put back should the pool turn out not to be in pre-order.
    TRowIndex::TBatch Rows;
    Rows.AddRun(1, End - 1);
    FRows.Reserve(Rows);
    std::vector<std::uint64_t> WasExpanded((End + 63) / 64);
    std::uint64_t Word = 0;  // WasExpanded's word of the slots being passed, kept in a register
    const auto GiveUp = [&](TNodeIndex From) {
        WasExpanded[From / 64] |= Word;
        for (TNodeIndex Slot = From; Slot < End; ++Slot)
            At(Slot)->Expanded = (WasExpanded[Slot / 64] >> (Slot % 64)) & 1;
        RecountRows();
        FPoolMayBeInPreOrder = false;
        return false;
    };
    // Chunk by chunk, so that a node is a pointer step from the last; its parent mostly is too.
    for (std::size_t Chunk = FChunks.size(); Chunk-- > 0;) {
        const TNodeIndex ChunkFirst = std::max<TNodeIndex>(1, TNodeIndex(Chunk << ChunkShift));
        const TNodeIndex ChunkEnd = std::min<TNodeIndex>(End, TNodeIndex((Chunk + 1) << ChunkShift));
        if (ChunkFirst >= ChunkEnd)
            continue;
        std::byte* Each = FChunks[Chunk].get() + std::size_t((ChunkEnd - 1) & ChunkMask) * FStride;
        for (TNodeIndex Slot = ChunkEnd - 1; Slot >= ChunkFirst; --Slot, Each -= FStride) {
            const auto Node = reinterpret_cast<PVirtualNode>(Each);
            const TNodeIndex Up = Node->Parent;
            const TNodeIndex First = Node->FirstChild;
            if (Up == 0 || (Up != RootSlot && Up >= Slot) || (First && First != Slot + 1))
                return GiveUp(Slot + 1);
            Word |= std::uint64_t(Node->Expanded) << (Slot % 64);
            if (Slot % 64 == 0) {
                WasExpanded[Slot / 64] = Word;
                Word = 0;
            }
            Node->Expanded = First != 0;
            const std::uint32_t Rows = First ? Node->VisibleCount : 1;
            Node->VisibleCount = Rows;
            // The last child comes first going backwards: it starts its parent's count.
            const PVirtualNode Parent = Up == RootSlot ? &FRoot : At(Up);
            if (!Node->NextSibling)
                Parent->VisibleCount = (Up == RootSlot ? 0 : 1) + Rows;
            else if (Node->NextSibling == Slot + Rows)
                Parent->VisibleCount += Rows;
            else
                return GiveUp(Slot);
        }
    }
    if (FRoot.VisibleCount != End - 1 || (End > 1 && FRoot.FirstChild != 1))
        return GiveUp(1);
    FRows.Clear();
    FRows.Insert(0, std::move(Rows));  // cannot fail: reserved
    return true;
}

void TNodeStore::RecountRows()
{
    WalkSubtree(
        *this, &FRoot, [this](PVirtualNode Node) { Node->VisibleCount = OwnRow(Node); },
        [this](PVirtualNode Node) {
            if (!IsRoot(Node) && Parent(Node)->Expanded)
                Parent(Node)->VisibleCount += Node->VisibleCount;
        });
}

void TNodeStore::FullExpand(PVirtualNode Top)
{
    if (IsRoot(Top) && ExpandAllInPoolOrder())
        return;
    const std::uint32_t Before = Top->VisibleCount;
    // Every node below Top becomes a row where Top is one. All or nothing: the new rows are
    // built aside and reserved for first; then the old rows below Top go, the pass sets the
    // counts and the new rows go in, none of which can fail.
    const std::uint32_t TopRow = IsRoot(Top) ? 0 : RowOf(Top);
    const bool Shown = IsRoot(Top) || TopRow != NoRow;
    TRowIndex::TBatch Rows;
    if (Shown)
        CollectRows(Top, false, true, Rows);
    FRows.Reserve(Rows);
    if (IsRoot(Top))
        FRows.Clear();
    else if (Shown)
        FRows.Erase(TopRow + 1, Before - 1);
    // Each count starts at the node's own row; a node adds its finished count to its parent.
    WalkSubtree(
        *this, Top,
        [this](PVirtualNode Node) {
            Node->Expanded = IsRoot(Node) || Node->FirstChild;
            Node->VisibleCount = OwnRow(Node);
        },
        [this, Top](PVirtualNode Node) {
            if (Node != Top)
                Parent(Node)->VisibleCount += Node->VisibleCount;
        });
    if (Shown)
        FRows.Insert(IsRoot(Top) ? 0 : TopRow + 1, std::move(Rows));
    if (!IsRoot(Top))
        AddVisibleRows(Parent(Top), std::int64_t(Top->VisibleCount) - Before);
}

namespace {

// The top-level rows of a sweep of the pool, as runs of consecutive slots: each run's first slot
// and how many top-level nodes came before it, so a run's length is where the next one starts.
// A node costs no branch that depends on it: a balanced tree's top-level nodes come in no
// pattern a predictor learns, and its mispredictions had cost the sweep more than its memory.
// Runs go to the batch a buffer at a time.
class TTopLevelRuns {
public:
    explicit TTopLevelRuns(TRowIndex::TBatch& Rows) : FRows(Rows) {}

    // Passes the nodes in [Begin, End), Stride bytes apart, the first of them in slot Slot,
    // calling Visit on each first; Visit answers false for a slot that holds no node.
    template <typename TVisit>
    void Sweep(std::byte* Begin, std::byte* End, std::size_t Stride, TNodeIndex Slot, TVisit&& Visit)
    {
        // In locals, which the nodes Visit writes cannot be as far as the compiler knows.
        std::size_t Count = FCount;
        bool AfterTop = FAfterTop;
        std::uint32_t Tops = FTops;
        bool OutOfOrder = FOutOfOrder;
        for (std::byte* Each = Begin; Each < End; Each += Stride, ++Slot) {
            TVirtualNode& Node = *reinterpret_cast<PVirtualNode>(Each);
            if (!Visit(Node)) {
                AfterTop = false;
                continue;
            }
            const bool Top = Node.Parent == RootSlot;
            OutOfOrder |= Top & (Node.Index != Tops);
            FStarts[Count] = {Slot, Tops};  // kept only where it starts a run
            Count += Top & !AfterTop;
            AfterTop = Top;
            Tops += Top;
            if (Count == FStarts.size()) [[unlikely]] {
                FCount = Count;
                Flush();
                Count = FCount;
            }
        }
        FCount = Count;
        FAfterTop = AfterTop;
        FTops = Tops;
        FOutOfOrder = OutOfOrder;
    }
    // Hands every run to the batch; false, the batch to be discarded, when the top-level slots
    // did not follow the nodes' order.
    bool Finish(std::uint32_t TopLevelNodes)
    {
        Flush();
        if (FCount)
            FRows.AddRun(FStarts[0].First, FTops - FStarts[0].TopsBefore);
        return !FOutOfOrder && FTops == TopLevelNodes;
    }

private:
    // All runs but the last, whose length is not known yet.
    void Flush()
    {
        if (FCount == 0)
            return;
        for (std::size_t i = 0; i + 1 < FCount; ++i)
            FRows.AddRun(FStarts[i].First, FStarts[i + 1].TopsBefore - FStarts[i].TopsBefore);
        FStarts[0] = FStarts[FCount - 1];
        FCount = 1;
    }

    struct TStart {
        TNodeIndex First;
        std::uint32_t TopsBefore;
    };
    TRowIndex::TBatch& FRows;  // not owned
    std::array<TStart, 256> FStarts;
    std::size_t FCount = 0;
    bool FAfterTop = false;  // the slot before the next one holds a top-level node
    std::uint32_t FTops = 0;
    bool FOutOfOrder = false;
};

}  // namespace

void TNodeStore::FullCollapse(PVirtualNode Top)
{
    if (IsRoot(Top)) {
        // All or nothing: room for the rows (the top-level nodes, at worst a run each) is made
        // before any change; nothing after it allocates.
        TRowIndex::TBatch Rows;
        Rows.Reserve(ChildCount(&FRoot));
        FRows.Reserve(Rows);
        // Every node: the pool in memory order streams through the cache where a walk of the
        // links would jump. Only expanded nodes are written: any other one's write goes to a
        // scratch node, so the lines that hold no expanded node stay clean, and without a branch.
        // A free slot is never expanded, so only a poisoned one must not be read. The top-level
        // nodes are picked up on the way while their slots follow their order, as a load makes
        // them: following their sibling links instead waits for memory at every one.
        TVirtualNode Scratch;
        const auto Collapse = [&Scratch](TVirtualNode& Node) {
#ifdef LISTTREE_POISON_SLOTS
            if (!IsLive(&Node))
                return false;
#endif
            const PVirtualNode Written = Node.Expanded ? &Node : &Scratch;
            Written->Expanded = 0;
            Written->VisibleCount = 1;
            return true;
        };
        TTopLevelRuns TopLevel(Rows);
        for (std::size_t Chunk = 0; Chunk < FChunks.size(); ++Chunk) {
            const std::int64_t Slots = std::min<std::int64_t>(
                ChunkMask + 1, std::int64_t(FHighWater) - (std::int64_t(Chunk) << ChunkShift));
            std::byte* const Base = FChunks[Chunk].get();
            const std::size_t First = Chunk == 0 ? 1 : 0;  // slot 0 is no node
            if (Slots > std::int64_t(First))
                TopLevel.Sweep(Base + First * FStride, Base + std::size_t(Slots) * FStride, FStride,
                               TNodeIndex((Chunk << ChunkShift) + First), Collapse);
        }
        if (!TopLevel.Finish(ChildCount(&FRoot))) {  // their slots are out of order: the links tell it
            Rows.Restart();
            for (TNodeIndex Slot = FRoot.FirstChild; Slot; Slot = At(Slot)->NextSibling)
                Rows.Add(Slot);
        }
        FRoot.VisibleCount = Rows.Rows();
        FRows.Clear();
        FRows.Insert(0, std::move(Rows));  // cannot fail: reserved
        return;
    }
    // All or nothing: the one edit of the index comes first; the pass cannot fail.
    const std::uint32_t Before = Top->VisibleCount;
    if (const std::uint32_t Row = RowOf(Top); Row != NoRow)
        FRows.Erase(Row + 1, Before - 1);
    WalkSubtree(
        *this, Top,
        [](PVirtualNode Node) {
            Node->Expanded = 0;
            Node->VisibleCount = 1;
        },
        [](PVirtualNode) {});
    AddVisibleRows(Parent(Top), std::int64_t(Top->VisibleCount) - Before);
}

PVirtualNode TNodeStore::NextVisible(const TVirtualNode* Node) const
{
    if (Node->Expanded)
        return FirstChild(Node);
    if (Node->NextSibling)
        return At(Node->NextSibling);
    // Climbing out of a deep chain is long; a shown node's next row is one lookup away.
    if (const std::uint32_t Row = RowOf(Node); Row != NoRow)
        return NodeAtRow(Row + 1);
    return NextOutsideSubtree(Node, &FRoot);
}

PVirtualNode TNodeStore::PrevVisible(const TVirtualNode* Node) const
{
    PVirtualNode Prev = PrevSibling(Node);
    if (!Prev) {
        const PVirtualNode Up = Parent(Node);
        return Up && !IsRoot(Up) ? Up : nullptr;
    }
    if (!Prev->Expanded)
        return Prev;
    // Descending to the last row of an expanded sibling is long; a shown node's row is not.
    if (const std::uint32_t Row = RowOf(Node); Row != NoRow)
        return NodeAtRow(Row - 1);
    while (Prev->Expanded)
        Prev = LastChild(Prev);
    return Prev;
}
