// The shown rows as the node store keeps them: the row index (row_index.h), with the rows
// appended at its end since its last other change held aside: the last run appended, and the
// runs before it as a batch (the index's own TBatch, whole blocks built aside). A load appends
// every top-level node at the end, one at a time; the index would take each new run as a
// search for its last block and a walk up its treap, while here a row only lengthens the last
// run, or moves it into the batch and starts the next. The index takes them all, block by
// block, when anything else changes the rows (or an append's slots fall before the last run's,
// which would leave the slots out of order). Rows and slots are answered across the three,
// so no reader sees the difference.
//
// When memory runs out: an append that starts a run reserves before changing (the batch's Add
// allocates its new block first); a handover is the index's batch insertion, which reserves
// first and leaves the batch as it was when it throws. Either way the rows stay as they were.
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

    std::uint32_t Rows() const { return FIndex.Rows() + FTail.Rows() + FRunLength; }
    // 0 at or past Rows().
    TSlot SlotAt(std::uint32_t Row) const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        if (Row < Indexed)
            return FIndex.SlotAt(Row);
        Row -= Indexed;
        if (Row < FTail.Rows())
            return FTail.SlotAt(Row);
        Row -= FTail.Rows();
        return Row < FRunLength ? FRunFirst + Row : 0;
    }
    // NoRow for a slot that shows no row.
    std::uint32_t RowOf(TSlot Slot) const
    {
        if (Slot - FRunFirst < FRunLength)  // unsigned: also false below the run
            return FIndex.Rows() + FTail.Rows() + (Slot - FRunFirst);
        if (FTail.Rows() && Slot >= FTail.FirstSlot() && Slot < FRunFirst) {  // within the batch's slots
            if (const std::uint32_t Row = FTail.RowOf(Slot); Row != NoRow)
                return FIndex.Rows() + Row;
        }
        return FIndex.RowOf(Slot);  // a slot between appended runs may still be an indexed row
    }

    // As TRowIndex's. Rows added at the end wait; anything else hands them to the index first.
    void Insert(std::uint32_t Row, TSlot First, std::uint32_t Length)
    {
        if (Row == Rows()) {
            Append(First, Length);
            return;
        }
        if (Length == 0)
            return;
        Flush();
        FIndex.Insert(Row, First, Length);
    }
    // Insert after the last row, for a caller that knows the row is the last (a top-level
    // node's is): the rows are not counted first.
    void Append(TSlot First, std::uint32_t Length)
    {
        if (Length == 0 || Continue(First, Length))
            return;
        if (First < FRunFirst + FRunLength)
            Flush();  // the appended slots stay rising, for RowOf
        else
            EndRun();
        FRunFirst = First;
        FRunLength = Length;
    }
    // Append's common case alone, a load's next row: where First continues the last appended
    // run, that run grows by Length and the answer is true; otherwise nothing changes.
    bool Continue(TSlot First, std::uint32_t Length)
    {
        if (!FRunLength || FRunFirst + FRunLength != First)
            return false;
        FRunLength += Length;
        return true;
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
    // The waiting rows are handed over first, so that what is reserved covers the edits that follow.
    void Reserve(const TBatch& Batch)
    {
        Flush();
        FIndex.Reserve(Batch);
    }
    void Clear() noexcept
    {
        FIndex.Clear();
        FTail = TBatch();
        FRunLength = 0;
    }
    void ReleaseSpares() { FIndex.ReleaseSpares(); }

    // The waiting runs count as they will once indexed: the first joins the index's last where
    // its slots continue it.
    std::size_t RunCount() const
    {
        return FIndex.RunCount() + FTail.RunCount() + (FRunLength ? 1 : 0) - (AppendedJoinIndex() ? 1 : 0);
    }
    // The index's heap bytes and the batch's.
    std::size_t MemoryBytes() const { return FIndex.MemoryBytes() + FTail.MemoryBytes(); }
    // Calls Visit(First, Length) for every run in row order, the first waiting one joined to
    // the run it continues.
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
        if (FRunLength)
            Next(FRunFirst, FRunLength);
        if (Length)
            Visit(First, Length);
    }
    // As TRowIndex's, for the index and the batch; the waiting rows' slots rise and show no row
    // in the index.
    const char* BrokenRule() const
    {
        if (const char* Rule = FIndex.BrokenRule())
            return Rule;
        if (const char* Rule = FTail.BrokenRule())
            return Rule;
        TSlot End = 0;
        const char* Broken = nullptr;
        const auto CheckRun = [&](TSlot First, std::uint32_t Length) {
            if (First <= End && End)
                Broken = "the appended rows' runs do not rise, or continue each other";
            End = First + Length;
            for (TSlot Slot = First; Slot < End && !Broken; ++Slot)
                if (FIndex.RowOf(Slot) != NoRow)
                    Broken = "a slot of the appended rows also has a row in the index";
        };
        FTail.ForEachRun(CheckRun);
        if (FRunLength)
            CheckRun(FRunFirst, FRunLength);
        else if (FTail.Rows())
            Broken = "appended runs wait without a last one";  // the last run is taken after them
        return Broken;
    }

private:
    bool AppendedJoinIndex() const
    {
        const std::uint32_t Indexed = FIndex.Rows();
        const TSlot First = FTail.Rows() ? FTail.FirstSlot() : FRunFirst;
        return FRunLength && Indexed && FIndex.SlotAt(Indexed - 1) + 1 == First;
    }
    // The last run joins the batch, before a new one starts; nothing changes if that throws.
    void EndRun()
    {
        if (FRunLength) {
            FTail.AddRun(FRunFirst, FRunLength);
            FRunLength = 0;
        }
    }
    // The index takes the appended rows, the batch and then the last run; what it has not
    // taken when it throws still waits.
    void Flush()
    {
        if (FTail.Rows())
            FIndex.Insert(FIndex.Rows(), std::move(FTail));
        if (FRunLength) {
            FIndex.Insert(FIndex.Rows(), FRunFirst, FRunLength);
            FRunLength = 0;
        }
    }

    TRowIndex FIndex;  // owned
    TBatch FTail;      // owned: the appended runs before the last, in rising slot order
    TSlot FRunFirst = 0;            // the last appended run: slots FRunFirst ..
    std::uint32_t FRunLength = 0;   // .. FRunFirst + FRunLength - 1, after the batch's
};
