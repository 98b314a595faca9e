// The shown rows as the node store keeps them: the row index (row_index.h), with the rows
// appended at its end since its last other change held aside as a batch of runs (the index's
// own TBatch, whole blocks built aside). A load appends every top-level node at the end, one
// at a time; the index would take each new run as a search for its last block and a walk up
// its treap, while here a row only lengthens the batch's last run or starts the next. The index
// takes the batch whole, block by block, when anything else changes the rows (or an append's
// slots fall before the batch's last, which would leave its slots out of order). Rows and slots
// are answered across both, so no reader sees the difference.
//
// When memory runs out: an append reserves before changing (the batch's Add allocates its new
// block first); a handover is the index's batch insertion, which reserves first and leaves the
// batch as it was when it throws; so a call that throws leaves the rows as they were.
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

    std::uint32_t Rows() const { return FIndex.Rows() + FTail.Rows(); }
    // 0 at or past Rows().
    TSlot SlotAt(std::uint32_t Row) const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        if (Row < Indexed)
            return FIndex.SlotAt(Row);
        return Row - Indexed < FTail.Rows() ? FTail.SlotAt(Row - Indexed) : 0;
    }
    // NoRow for a slot that shows no row.
    std::uint32_t RowOf(TSlot Slot) const
    {
        if (Slot - FTail.FirstSlot() < FTail.EndSlot() - FTail.FirstSlot()) {  // unsigned: within the tail's slots
            if (const std::uint32_t Row = FTail.RowOf(Slot); Row != NoRow)
                return FIndex.Rows() + Row;
        }
        return FIndex.RowOf(Slot);  // a slot between the tail's runs may still be an indexed row
    }

    // As TRowIndex's. Rows added at the end go to the tail; anything else hands the tail to
    // the index first.
    void Insert(std::uint32_t Row, TSlot First, std::uint32_t Length)
    {
        if (Length == 0)
            return;
        if (Row == Rows()) {
            if (First < FTail.EndSlot())
                Flush();  // the tail keeps its slots rising, for RowOf
            FTail.AddRun(First, Length);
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
        FTail = TBatch();
    }
    void ReleaseSpares() { FIndex.ReleaseSpares(); }

    // The tail counts as the runs it will be once indexed: its first joins the index's last
    // where its slots continue it.
    std::size_t RunCount() const { return FIndex.RunCount() + FTail.RunCount() - (TailJoinsIndex() ? 1 : 0); }
    // The index's heap bytes and the tail's.
    std::size_t MemoryBytes() const { return FIndex.MemoryBytes() + FTail.MemoryBytes(); }
    // Calls Visit(First, Length) for every run in row order, the tail's first joined to the
    // run it continues.
    template <typename TVisit>
    void ForEachRun(TVisit&& Visit) const
    {
        TSlot First = 0;
        std::uint32_t Length = 0;
        const auto Next = [&](TSlot RunFirst, std::uint32_t RunLength) {
            if (Length && First + Length == RunFirst) {
                Length += RunLength;
                return;
            }
            if (Length)
                Visit(First, Length);
            First = RunFirst;
            Length = RunLength;
        };
        FIndex.ForEachRun(Next);
        FTail.ForEachRun(Next);
        if (Length)
            Visit(First, Length);
    }
    // As TRowIndex's, for the index and the tail; the tail's slots must show no row in the index.
    const char* BrokenRule() const
    {
        if (const char* Rule = FIndex.BrokenRule())
            return Rule;
        if (const char* Rule = FTail.BrokenRule())
            return Rule;
        TSlot End = 0;
        const char* Broken = nullptr;
        FTail.ForEachRun([&](TSlot First, std::uint32_t Length) {
            if (First < End)
                Broken = "the appended rows' slots do not rise";
            End = First + Length;
            for (TSlot Slot = First; Slot < End && !Broken; ++Slot)
                if (FIndex.RowOf(Slot) != NoRow)
                    Broken = "a slot of the appended rows also has a row in the index";
        });
        return Broken;
    }

private:
    bool TailJoinsIndex() const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        return FTail.Rows() && Indexed && FIndex.SlotAt(Indexed - 1) + 1 == FTail.FirstSlot();
    }
    // The index takes the tail; the tail stays if that throws.
    void Flush()
    {
        if (FTail.Rows())
            FIndex.Insert(FIndex.Rows(), std::move(FTail));
    }

    TRowIndex FIndex;  // owned
    TBatch FTail;      // owned: the rows after the index's, in rising slot order
};
