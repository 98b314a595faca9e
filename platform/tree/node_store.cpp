// The node arena: allocation, linking and iterative teardown.
#include "node_store.h"

#include "platform/memory.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {
std::size_t AlignUp(std::size_t Value, std::size_t Align) { return (Value + Align - 1) / Align * Align; }
}  // namespace

TNodeStore::TNodeStore(TNodeDataType DataType) { SetDataType(DataType); }

TNodeStore::~TNodeStore() { Clear(); }

void TNodeStore::SetDataType(TNodeDataType DataType)
{
    if (FLiveCount != 0 || FHighWater != 1)
        throw std::logic_error("the node data type is settled once the tree has made a node");
    FDataType = DataType;
    const std::size_t Align = std::max(alignof(TVirtualNode), DataType.Align);
    FDataOffset = AlignUp(sizeof(TVirtualNode), DataType.Align);
    FStride = AlignUp(FDataOffset + DataType.Size, Align);
}

TNodeIndex TNodeStore::SlotOf(const TVirtualNode* Node) const
{
    if (IsRoot(Node) || !Node->Parent)
        return 0;
    return Node->Index == 0 ? Node->Parent->FirstChild : At(Node->PrevSibling)->NextSibling;
}

PVirtualNode TNodeStore::ChildAtFromNearest(const TVirtualNode* Parent, std::uint32_t Row) const
{
    const std::uint32_t Count = ChildCount(Parent);
    if (Row >= Count)
        return nullptr;
    PVirtualNode Node;
    std::uint32_t At_;
    // Start from whichever known position is nearest: first, last, or the cursor.
    if (Row <= Count - 1 - Row) {
        Node = FirstChild(Parent);
        At_ = 0;
    } else {
        Node = LastChild(Parent);
        At_ = Count - 1;
    }
    TChildCursor& Cursor = CursorFor(Parent);
    if (Cursor.Parent == Parent) {
        const std::uint32_t CursorRow = Cursor.Node->Index;
        const auto Distance = [](std::uint32_t A, std::uint32_t B) { return A > B ? A - B : B - A; };
        if (Distance(CursorRow, Row) < Distance(At_, Row)) {
            Node = Cursor.Node;
            At_ = CursorRow;
        }
    }
    for (; At_ < Row; ++At_)
        Node = At(Node->NextSibling);
    for (; At_ > Row; --At_)
        Node = At(Node->PrevSibling);
    Cursor = {Parent, Node};
    return Node;
}

PVirtualNode TNodeStore::NextOutsideSubtree(const TVirtualNode* Node, const TVirtualNode* Top) const
{
    while (Node != Top) {
        if (Node->NextSibling)
            return At(Node->NextSibling);
        Node = Node->Parent;
    }
    return nullptr;
}

// A chunk is only virtual space until nodes are written into it. Where the system has huge
// pages, every chunk but the first (a small tree keeps to small pages) is backed by them: a
// million-node load then takes a few dozen page faults instead of fourteen thousand.
TNodeStore::TChunk TNodeStore::NewChunk(std::size_t Bytes) const
{
    void* Chunk = AllocateBlock(Bytes);
    if (!Chunk)
        throw std::bad_alloc();
    if (!FChunks.empty())
        UseHugePages(Chunk, Bytes);
    return TChunk(static_cast<std::byte*>(Chunk));
}

void TNodeStore::TChunkFree::operator()(std::byte* Chunk) const noexcept { FreeBlock(Chunk); }

TNodeIndex TNodeStore::AllocateSlot()
{
    if (FFreeList) {
        const TNodeIndex Slot = FFreeList;
        FFreeList = At(Slot)->FirstChild;
        return Slot;
    }
    if (FHighWater >= MaxSlots)
        throw std::length_error("too many nodes");
    if ((FHighWater >> ChunkShift) >= FChunks.size())
        FChunks.push_back(NewChunk((ChunkMask + 1) * FStride));
    return FHighWater++;
}

void TNodeStore::PrepareChild(const TVirtualNode* Parent)
{
    if (!IsRoot(Parent) && Parent->Level >= MaxNodeLevel)
        throw std::length_error("the tree is too deep");
    if (!FFreeList) {
        const TNodeIndex Slot = AllocateSlot();  // makes sure the slot's chunk exists
        --FHighWater;
        (void)Slot;
    }
}

PVirtualNode TNodeStore::AddChild(PVirtualNode Parent)
{
    // What PrepareChild checks, without its trial allocation: AllocateSlot throws, if at all,
    // before anything has changed.
    if (!IsRoot(Parent) && Parent->Level >= MaxNodeLevel)
        throw std::length_error("the tree is too deep");
    const std::uint32_t Level = IsRoot(Parent) ? 0 : Parent->Level + 1;
    const TNodeIndex Slot = AllocateSlot();
    PVirtualNode Node = ::new (At(Slot)) TVirtualNode();
    FDataType.Construct(Data(Node));
    ++FLiveCount;

    Node->Parent = Parent;
    Node->Level = Level;
    // A child of a ticked node is born ticked, so no ancestor's state changes.
    if (!IsRoot(Parent) && Parent->CheckState == csCheckedNormal)
        Node->CheckState = csCheckedNormal;
    Parent->ChildWeight += Node->CheckState;
    if (const PVirtualNode First = FirstChild(Parent)) {
        const PVirtualNode Last = At(First->PrevSibling);
        Node->Index = Last->Index + 1;
        Node->PrevSibling = First->PrevSibling;
        Last->NextSibling = Slot;
        First->PrevSibling = Slot;
    } else {
        Parent->FirstChild = Slot;
        Node->PrevSibling = Slot;
    }
    return Node;
}

TNodeIndex TNodeStore::AddDetached(std::uint32_t Level)
{
    if (Level > MaxNodeLevel)
        throw std::length_error("the tree is too deep");
    const TNodeIndex Slot = AllocateSlot();
    const PVirtualNode Node = ::new (At(Slot)) TVirtualNode();
    Node->Level = Level;
    FDataType.Construct(Data(Node));
    ++FLiveCount;
    return Slot;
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
    PVirtualNode Parent = Node->Parent;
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
    Node->Parent = nullptr;
    Node->NextSibling = 0;
    Node->PrevSibling = 0;
    Node->Index = 0;
    return Slot;
}

void TNodeStore::Attach(TNodeIndex Slot, PVirtualNode Parent, PVirtualNode BeforeSibling)
{
    InvalidateCursor();
    const PVirtualNode Node = At(Slot);
    const std::uint32_t Base = IsRoot(Parent) ? 0 : Parent->Level + 1;
    if (Node->Level != Base) {  // a subtree made at its new depth needs no walk at all
        // Measure the subtree's height before changing anything, so a refusal leaves all intact.
        std::uint64_t Height = 0;
        for (PVirtualNode Walk = Node; Walk; Walk = NextInSubtree(Walk, Node))
            Height = std::max<std::uint64_t>(Height, Walk->Level - Node->Level);
        if (Base + Height > MaxNodeLevel)
            throw std::length_error("the tree is too deep");
        Node->Level = Base;
        for (PVirtualNode Walk = NextInSubtree(Node, Node); Walk; Walk = NextInSubtree(Walk, Node))
            Walk->Level = Walk->Parent->Level + 1;
    }
    Node->Parent = Parent;

    const PVirtualNode First = FirstChild(Parent);
    Node->NextSibling = 0;
    if (!First) {
        Parent->FirstChild = Slot;
        Node->PrevSibling = Slot;
        Node->Index = 0;
    } else if (!BeforeSibling) {
        const PVirtualNode Last = At(First->PrevSibling);
        Node->Index = Last->Index + 1;
        Node->PrevSibling = First->PrevSibling;
        Last->NextSibling = Slot;
        First->PrevSibling = Slot;
    } else {
        const TNodeIndex BeforeSlot = SlotOf(BeforeSibling);
        Node->NextSibling = BeforeSlot;
        Node->PrevSibling = BeforeSibling->PrevSibling;
        if (BeforeSibling == First)
            Parent->FirstChild = Slot;
        else
            At(BeforeSibling->PrevSibling)->NextSibling = Slot;
        BeforeSibling->PrevSibling = Slot;
        Renumber(Node, BeforeSibling->Index);
    }
    Parent->ChildWeight += Node->CheckState;
}

void TNodeStore::ReleaseSlot(PVirtualNode Node, TNodeIndex Slot)
{
    FDataType.Destroy(Data(Node));
    Node->Parent = nullptr;
    Node->Index = FreeMark;
    Node->FirstChild = FFreeList;
    FFreeList = Slot;
    --FLiveCount;
}

void TNodeStore::Free(TNodeIndex TopSlot)
{
    InvalidateCursor();
    // Post-order without a stack: descend to a leaf, free it, go on with its sibling or parent.
    const PVirtualNode Top = At(TopSlot);
    PVirtualNode Node = Top;
    TNodeIndex Slot = TopSlot;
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
            Node->Parent->FirstChild = NextSlot;
        } else {
            Next = Node->Parent;
            Next->FirstChild = 0;
            NextSlot = Next == Top ? TopSlot : Next->Parent->FirstChild;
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
    FChunks.clear();
    FHighWater = 1;
    FFreeList = 0;
    FLiveCount = 0;
    FRoot.FirstChild = 0;
    FRoot.ChildWeight = 0;
    FRoot.CheckState = csUncheckedNormal;
}
