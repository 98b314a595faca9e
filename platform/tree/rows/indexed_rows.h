// The shown rows as the node store keeps them: the row index (row_index.h), with the rows
// appended at its end since its last other change held aside as one run of consecutive slots.
// A load appends every top-level node at the end, one at a time; the index would take each
// append as a search for its last block and a walk up its treap, while here consecutive slots
// only lengthen the run, and the index takes it whole when anything else changes the rows (or
// a new run starts). Rows and slots are answered across both, so no reader sees the difference.
#pragma once

#include "platform/tree/rows/row_index.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class TIndexedRows {
public:
    using TSlot = TRowIndex::TSlot;
    using TBatch = TRowIndex::TBatch;
    static constexpr std::uint32_t NoRow = TRowIndex::NoRow;

    std::uint32_t Rows() const { return FIndex.Rows() + FTailLength; }
    // 0 at or past Rows().
    TSlot SlotAt(std::uint32_t Row) const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        if (Row < Indexed)
            return FIndex.SlotAt(Row);
        return Row - Indexed < FTailLength ? FTailFirst + (Row - Indexed) : 0;
    }
    // NoRow for a slot that shows no row.
    std::uint32_t RowOf(TSlot Slot) const
    {
        if (Slot - FTailFirst < FTailLength)  // unsigned: also false below the tail
            return FIndex.Rows() + (Slot - FTailFirst);
        return FIndex.RowOf(Slot);
    }

    // As TRowIndex's. Rows added at the end go to the tail; anything else hands the tail to
    // the index first, and the tail changes only once the index has taken it, so a call that
    // throws leaves what the index's own call leaves.
    void Insert(std::uint32_t Row, TSlot First, std::uint32_t Length)
    {
        if (Length == 0)
            return;
        if (Row == Rows()) {
            if (FTailLength && FTailFirst + FTailLength == First) {
                FTailLength += Length;
                return;
            }
            Flush();
            FTailFirst = First;
            FTailLength = Length;
            return;
        }
        Flush();
        FIndex.Insert(Row, First, Length);
    }
    void Insert(std::uint32_t Row, TBatch&& Batch)
    {
        Flush();
        FIndex.Insert(Row, std::move(Batch));
    }
    void Erase(std::uint32_t Row, std::uint32_t Count)
    {
        Flush();
        FIndex.Erase(Row, Count);
    }
    // The tail is handed over first, so that what is reserved covers the edits that follow.
    void Reserve(const TBatch& Batch)
    {
        Flush();
        FIndex.Reserve(Batch);
    }
    void Clear() noexcept
    {
        FIndex.Clear();
        FTailLength = 0;
    }
    void ReleaseSpares() { FIndex.ReleaseSpares(); }

    // The tail counts as the run it will be once indexed: one more, or a part of the last one.
    std::size_t RunCount() const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        const bool Joins = FTailLength && Indexed && FIndex.SlotAt(Indexed - 1) + 1 == FTailFirst;
        return FIndex.RunCount() + (FTailLength && !Joins ? 1 : 0);
    }
    // The index's heap bytes; the tail takes none.
    std::size_t MemoryBytes() const { return FIndex.MemoryBytes(); }
    // Calls Visit(First, Length) for every run in row order, the tail joined to the run it continues.
    template <typename TVisit>
    void ForEachRun(TVisit&& Visit) const
    {
        TSlot First = 0;
        std::uint32_t Length = 0;
        FIndex.ForEachRun([&](TSlot RunFirst, std::uint32_t RunLength) {
            if (Length)
                Visit(First, Length);
            First = RunFirst;
            Length = RunLength;
        });
        if (FTailLength && Length && First + Length == FTailFirst) {
            Length += FTailLength;
        } else if (FTailLength) {
            if (Length)
                Visit(First, Length);
            First = FTailFirst;
            Length = FTailLength;
        }
        if (Length)
            Visit(First, Length);
    }
    // As TRowIndex's, for the index; the tail's slots must show no row there.
    const char* BrokenRule() const
    {
        if (const char* Rule = FIndex.BrokenRule())
            return Rule;
        if (FTailLength && (FIndex.RowOf(FTailFirst) != NoRow || FIndex.RowOf(FTailFirst + FTailLength - 1) != NoRow))
            return "a slot of the appended rows also has a row in the index";
        return nullptr;
    }

private:
    // The index takes the tail; the tail stays if that throws.
    void Flush()
    {
        if (!FTailLength)
            return;
        FIndex.Insert(FIndex.Rows(), FTailFirst, FTailLength);
        FTailLength = 0;
    }

    TRowIndex FIndex;               // owned
    TSlot FTailFirst = 0;           // the rows after the index's: slots FTailFirst ..
    std::uint32_t FTailLength = 0;  // .. FTailFirst + FTailLength - 1
};
