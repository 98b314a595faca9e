// The tree's nodes: a pooled arena of node headers with their user data, linked by slot number,
// and the rows they show: expansion lives in the nodes, with each node's count of visible rows
// kept up to date along the path to the root, and the shown rows themselves in a row index
// (row_index.h) that answers row -> node and node -> row in logarithmic time at any shape.
// Nothing here recurses: walks go through FirstChild / NextSibling / Parent.
//
// Every call that takes a node wants a live node of this store (not a freed one); nullptr is
// accepted only by IsVisible, RowOf and Attach's BeforeSibling, and the root stands for "the
// top level" where a parent is asked for. A node that shows no row (under a collapsed node, or
// in a detached subtree) is a "hidden" node; every call takes hidden nodes, and the row calls
// say what they answer for them.
#pragma once

#include "platform/tree/nodes/node_data_type.h"
#include "platform/tree/nodes/slot_poison.h"
#include "platform/tree/nodes/virtual_node.h"
#include "platform/tree/rows/indexed_rows.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_same_v<TNodeIndex, TRowIndex::TSlot>, "the row index holds the pool's slot numbers");

class TNodeStore {
public:
    explicit TNodeStore(TNodeDataType DataType = TNodeDataType::Of<TDefaultNodeData>());
    ~TNodeStore();
    TNodeStore(const TNodeStore&) = delete;
    TNodeStore& operator=(const TNodeStore&) = delete;

    // Only while the store holds no nodes.
    void SetDataType(TNodeDataType DataType);

    PVirtualNode Root() { return &FRoot; }
    const TVirtualNode* Root() const { return &FRoot; }
    bool IsRoot(const TVirtualNode* Node) const { return Node == &FRoot; }
    std::size_t Count() const { return FLiveCount; }

    void* Data(PVirtualNode Node) const { return reinterpret_cast<std::byte*>(Node) + FDataOffset; }

    // Slot 0 is no node; RootSlot is not a pool slot (see Parent).
    PVirtualNode At(TNodeIndex Slot) const
    {
        return Slot ? reinterpret_cast<PVirtualNode>(FChunks[Slot >> ChunkShift].get() +
                                                     (Slot & ChunkMask) * FStride)
                    : nullptr;
    }
    // O(1) from the neighbours' links; RootSlot for the hidden root.
    TNodeIndex SlotOf(const TVirtualNode* Node) const;

    // Root() for a top-level node; nullptr for the root itself and for a detached top.
    PVirtualNode Parent(const TVirtualNode* Node) const
    {
        return Node->Parent == RootSlot ? const_cast<PVirtualNode>(&FRoot) : At(Node->Parent);
    }
    PVirtualNode FirstChild(const TVirtualNode* Node) const { return At(Node->FirstChild); }
    PVirtualNode LastChild(const TVirtualNode* Node) const
    {
        return Node->FirstChild ? At(At(Node->FirstChild)->PrevSibling) : nullptr;  // the first child's back link
    }
    PVirtualNode NextSibling(const TVirtualNode* Node) const { return At(Node->NextSibling); }
    PVirtualNode PrevSibling(const TVirtualNode* Node) const
    {
        return Node->Index ? At(Node->PrevSibling) : nullptr;  // a first child's link names the last
    }
    std::uint32_t ChildCount(const TVirtualNode* Node) const
    {
        const PVirtualNode Last = LastChild(Node);
        return Last ? Last->Index + 1 : 0;
    }
    // Sequential and nearby rows cost O(1) through a cursor; a far jump walks from the nearest known row.
    PVirtualNode ChildAt(const TVirtualNode* Parent, std::uint32_t Row) const
    {
        // Views walk rows in order (a first layout asks for every top-level row): the step to
        // the cursor's next sibling is inline and needs no count.
        TChildCursor& Cursor = CursorFor(Parent);
        if (Cursor.Parent == Parent && Cursor.Node->Index + 1 == Row && Cursor.Node->NextSibling)
            return Cursor.Node = At(Cursor.Node->NextSibling);
        return ChildAtFromNearest(Parent, Row);
    }

    // The next node in pre-order within Top's subtree (Top itself excluded), or nullptr.
    PVirtualNode NextInSubtree(const TVirtualNode* Node, const TVirtualNode* Top) const
    {
        return Node->FirstChild ? At(Node->FirstChild) : NextOutsideSubtree(Node, Top);
    }
    // The same, but passing over Node's own subtree. Inline, as NextInSubtree: a copy walks
    // its subtree twice, and every leaf comes here.
    PVirtualNode NextOutsideSubtree(const TVirtualNode* Node, const TVirtualNode* Top) const
    {
        while (Node != Top) {
            if (Node->NextSibling)
                return At(Node->NextSibling);
            Node = Parent(Node);
        }
        return nullptr;
    }
    // Whether Node is Top or lies in Top's subtree; false when either is nullptr. O(depth).
    bool Contains(const TVirtualNode* Top, const TVirtualNode* Node) const
    {
        for (; Node; Node = Parent(Node))
            if (Node == Top)
                return true;
        return false;
    }

    // Throws (std::length_error, std::bad_alloc) unless the next AddChild(Parent) will succeed;
    // lets a caller announce the new row only once nothing can fail any more.
    void PrepareChild(const TVirtualNode* Parent);
    // A fresh node with value-initialised data, appended as Parent's last child; it is a row
    // when Parent is the root, or shown and expanded. Inline but for its rare steps: a load
    // makes a node a line.
    PVirtualNode AddChild(PVirtualNode Parent)
    {
        // What PrepareChild checks, without its trial allocation: AllocateSlot throws, if at
        // all, before anything has changed.
        const bool Top = IsRoot(Parent);
        const std::uint32_t Level = Top ? 0 : Parent->Level + 1;
        if (!Top && Level > MaxNodeLevel)
            ThrowTooDeep();
        const TNodeIndex Slot = AllocateSlot();
        const PVirtualNode Node = ::new (NodeIn(Slot)) TVirtualNode();
        FDataType.Construct(Data(Node));
        ++FLiveCount;
        // Its new row: a top-level node's is the last, and mostly continues the last run; a
        // closed parent's children have none.
        if (Top ? !FRows.Continue(Slot, 1) : bool(Parent->Expanded))
            AddRow(Parent, Node, Slot);

        if (Top) {
            Node->Parent = RootSlot;
        } else {
            Node->Parent = SlotOfParent(Parent);
            Node->Level = Level;
            // A child of a ticked node is born ticked, so no ancestor's state changes.
            if (Parent->CheckState == csCheckedNormal) {
                Node->CheckState = csCheckedNormal;
                Parent->ChildWeight += csCheckedNormal;
            }
        }
        FMadeAtLevel[Level % FMadeAtLevel.size()] = {Node, Slot};
        // The first child's back link names the last child: the new node takes over both roles.
        if (const TNodeIndex FirstSlot = Parent->FirstChild) {
            const PVirtualNode First = NodeIn(FirstSlot);
            const TNodeIndex LastSlot = First->PrevSibling;
            const PVirtualNode Last = NodeIn(LastSlot);
            Node->Index = Last->Index + 1;
            Node->PrevSibling = LastSlot;
            Last->NextSibling = Slot;
            First->PrevSibling = Slot;
        } else {
            Parent->FirstChild = Slot;
            Node->PrevSibling = Slot;  // an only child is its own last sibling
        }
        if (Top)
            ++FRoot.VisibleCount;
        else if (Parent->Expanded)  // a new row only where the parent shows its children
            AddVisibleRows(Parent, 1);
        return Node;
    }
    // A fresh node that belongs to no parent yet, the top of its own subtree: subtrees are
    // built detached and attached whole. Made at the level it will be attached at, its
    // subtree needs no re-levelling then. Returns its slot, for Attach or Free.
    TNodeIndex AddDetached(std::uint32_t Level = 0);
    // A node with its slot, for a builder that keeps both at hand.
    struct TSlotNode {
        PVirtualNode Node = nullptr;
        TNodeIndex Slot = 0;
    };
    // AddChild for a subtree built detached in pre-order (a paste's): Parent lies in a detached
    // subtree and is collapsed, so no row or count changes, and After is its last child so far
    // (none for its first), so nothing is looked up. Throws as AddChild does, changing nothing.
    TSlotNode AddDetachedChild(TSlotNode Parent, TSlotNode After);

    // Detaches Node with its subtree from its parent (whose ChildWeight drops by Node's state);
    // siblings after it are renumbered. Returns the slot that names the detached subtree.
    TNodeIndex Unlink(PVirtualNode Node);
    // Attaches a detached subtree as Parent's last child, or before BeforeSibling when given,
    // and re-levels it. Throws std::length_error, changing nothing, when it would be too deep.
    void Attach(TNodeIndex Slot, PVirtualNode Parent, PVirtualNode BeforeSibling = nullptr);
    // Attaches detached subtrees, in their order, as Attach attaches each; the siblings after
    // them are renumbered once, not once for each. Throws as Attach does (or std::bad_alloc),
    // changing nothing.
    void AttachAll(std::span<const TNodeIndex> Slots, PVirtualNode Parent, PVirtualNode BeforeSibling = nullptr);
    // Unlink and Attach in one step: Node with its subtree goes to Parent, before BeforeSibling
    // (not Node itself) or last. Node must not be an ancestor of Parent. Throws as Attach does,
    // changing nothing.
    void Move(PVirtualNode Node, PVirtualNode Parent, PVirtualNode BeforeSibling = nullptr);
    // Destroys a detached subtree's nodes and their data.
    void Free(TNodeIndex Slot);
    // Destroys every node but the root.
    void Clear();

    // Expansion and rows. A shown node is one whose ancestors are all expanded; the rows are
    // the shown nodes in pre-order. Every call here that changes the structure or the rows
    // either completes or throws (std::bad_alloc, std::length_error) having changed nothing.
    // The row calls take O(log runs) (row_index.h); expanding and collapsing also pay for the
    // rows that appear or go, and every count change walks up the node's expanded ancestors.
    static constexpr std::uint32_t NoRow = TIndexedRows::NoRow;
    bool Expanded(const TVirtualNode* Node) const { return Node->Expanded; }
    // No-op for the root and for a node without children (it has nothing to show). A hidden
    // node changes state, and its rows show when its ancestors open.
    void SetExpanded(PVirtualNode Node, bool Expand);
    // Top's whole subtree, Top included (the root: the whole tree), in one iterative pass.
    void FullExpand(PVirtualNode Top);
    void FullCollapse(PVirtualNode Top);
    std::uint32_t VisibleCount() const { return FRoot.VisibleCount; }
    // False for nullptr, the root and hidden nodes.
    bool IsVisible(const TVirtualNode* Node) const { return RowOf(Node) != NoRow; }
    // nullptr past the last row.
    PVirtualNode NodeAtRow(std::uint32_t Row) const { return At(FRows.SlotAt(Row)); }
    // The row of a shown node; NoRow for nullptr, the root and hidden nodes.
    std::uint32_t RowOf(const TVirtualNode* Node) const
    {
        return Node && !IsRoot(Node) ? FRows.RowOf(SlotOf(Node)) : NoRow;
    }
    PVirtualNode FirstVisible() const { return FirstChild(&FRoot); }
    PVirtualNode LastVisible() const { return FRoot.VisibleCount ? NodeAtRow(FRoot.VisibleCount - 1) : nullptr; }
    // The rows after and before a shown node; nullptr after the last row and before the first.
    // For a hidden node, its neighbours in the order it would show in were its ancestors open.
    PVirtualNode NextVisible(const TVirtualNode* Node) const;
    PVirtualNode PrevVisible(const TVirtualNode* Node) const;
    // The index itself, for invariant checks and memory figures.
    const TIndexedRows& RowIndex() const { return FRows; }
    // See TRowIndex::ReleaseSpares.
    void ReleaseSpares() { FRows.ReleaseSpares(); }

private:
    // 256Ki nodes a chunk: with 56-byte nodes, exactly seven 2 MiB pages (see NewChunk).
    static constexpr unsigned ChunkShift = 18;
    static constexpr TNodeIndex ChunkMask = (1u << ChunkShift) - 1;

    static constexpr std::uint32_t FreeMark = ~0u;  // Index of a free slot (its Parent is nullptr too)
    static constexpr TNodeIndex MaxSlots = 1u << 31;

    PVirtualNode ChildAtFromNearest(const TVirtualNode* Parent, std::uint32_t Row) const;
    // Adds Delta to the row counts from Parent upwards, as far as they count their children.
    void AddVisibleRows(PVirtualNode Parent, std::int64_t Delta);
    std::uint32_t OwnRow(const TVirtualNode* Node) const { return IsRoot(Node) ? 0 : 1; }
    // Whether Node's children are rows now: it is expanded, and the root or shown.
    bool ShowsChildren(const TVirtualNode* Node) const
    {
        return Node->Expanded && (IsRoot(Node) || RowOf(Node) != NoRow);
    }
    // The row right after Node's subtree's rows; Node shows its children.
    std::uint32_t RowAfter(const TVirtualNode* Node) const
    {
        return (IsRoot(Node) ? 0 : RowOf(Node)) + Node->VisibleCount;
    }
    // Adds the rows Top's children show, as if Top were shown and expanded (and every node below
    // it, when AllExpanded), to Rows; Top's own row first when WithTop. One pass over those rows.
    void CollectRows(const TVirtualNode* Top, bool WithTop, bool AllExpanded, TRowIndex::TBatch& Rows) const;
    // SlotOf for a node that gains a child: a load adds under the node it made last at the
    // parent's level, whose slot is known without a look at its neighbours.
    TNodeIndex SlotOfParent(const TVirtualNode* Parent) const
    {
        const TSlotNode& Made = FMadeAtLevel[Parent->Level % FMadeAtLevel.size()];
        return Made.Node == Parent ? Made.Slot : SlotOf(Parent);
    }
    // Throws std::length_error when a subtree would nest too deep under Parent.
    void CheckDepth(std::span<const TNodeIndex> Slots, const TVirtualNode* Parent) const;
    // AttachAll once its rows are built and reserved for.
    void AttachReserved(std::span<const TNodeIndex> Slots, PVirtualNode Parent, PVirtualNode BeforeSibling,
                        TRowIndex::TBatch&& Rows) noexcept;
    bool ExpandAllInPoolOrder();
    // Every row count from the expansion flags, in one pass; allocates nothing.
    void RecountRows();
    // The node in a slot of the pool: At for a slot that is not 0.
    PVirtualNode NodeIn(TNodeIndex Slot) const
    {
        return reinterpret_cast<PVirtualNode>(FChunks[Slot >> ChunkShift].get() + (Slot & ChunkMask) * FStride);
    }
    [[noreturn]] static void ThrowTooDeep();
    // AddChild's row for Node, just made in Slot, where Parent shows its children; when the
    // row index throws, the slot is given back first.
    void AddRow(PVirtualNode Parent, PVirtualNode Node, TNodeIndex Slot);
    TNodeIndex AllocateSlot()
    {
        // A load's way: the next never-used slot of a chunk that is there. (MaxSlots is a whole
        // number of chunks, so no slot of one is past it.) Else a freed slot, as a paste after
        // a delete takes them.
        if (!FFreeList) {
            if (FHighWater < FSlotEnd) {
                UnpoisonSlots(NodeIn(FHighWater), FStride);
                return FHighWater++;
            }
            return AllocateSlotInNewChunk();
        }
        const PVirtualNode Free = NodeIn(FFreeList);
        UnpoisonSlots(Free, FStride);
        return std::exchange(FFreeList, Free->FirstChild);
    }
    TNodeIndex AllocateSlotInNewChunk();
    void ReleaseSlot(PVirtualNode Node, TNodeIndex Slot);
    void Renumber(PVirtualNode From, std::uint32_t Index);
    static bool IsLive(const TVirtualNode* Node);  // the slot holds a node; reads no freed slot
    void ReleaseChunks();
    void InvalidateCursor() const { FCursors.fill({}); }

    TNodeDataType FDataType;
    std::size_t FDataOffset = 0;
    std::size_t FStride = 0;
    struct TChunkFree {
        void operator()(std::byte* Chunk) const noexcept;
    };
    using TChunk = std::unique_ptr<std::byte[], TChunkFree>;
    TChunk NewChunk(std::size_t Bytes) const;
    std::vector<TChunk> FChunks;  // owned; slot 0 is never handed out
    TNodeIndex FSlotEnd = 0;      // the first slot past the chunks
    TNodeIndex FHighWater = 1;   // first never-used slot
    TNodeIndex FFreeList = 0;    // freed slots, chained through FirstChild
    std::size_t FLiveCount = 0;
    TVirtualNode FRoot;  // the hidden root; it has no user data
    // The node AddChild made last at each level (modulo the array), with its slot: a node's
    // slot never changes while its chunk lives, so an entry stays true after the node is
    // freed, and the array is cleared with the chunks.
    std::array<TSlotNode, 64> FMadeAtLevel{};

    // One cursor per nesting depth (modulo the array), so a walk that iterates a parent's rows
    // while descending into each child keeps an O(1) step at every level.
    struct TChildCursor {
        const TVirtualNode* Parent = nullptr;
        PVirtualNode Node = nullptr;
    };
    mutable std::array<TChildCursor, 64> FCursors;
    TChildCursor& CursorFor(const TVirtualNode* Parent) const
    {
        return FCursors[(IsRoot(Parent) ? 0 : Parent->Level + 1) % FCursors.size()];
    }

    TIndexedRows FRows;  // owned: the shown rows
    bool FPoolMayBeInPreOrder = true;  // false once a full expand found it is not, until Clear
    std::size_t FDetachedTops = 0;     // subtrees made or unlinked and not attached or freed yet
};
