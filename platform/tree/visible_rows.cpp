// TVisibleRows: row lookups through the store, with nearby rows reached by stepping from a
// remembered one.
#include "visible_rows.h"

namespace {
// Further than this from a remembered row, a fresh lookup is cheaper than stepping.
constexpr std::uint32_t MaxStep = 256;
}  // namespace

// Fills the four entries in turn, so a fifth distinct node overwrites the oldest. A null node is
// dropped because null marks an empty entry.
void TVisibleRows::Note(PVirtualNode Node, std::uint32_t Row) const
{
    if (!Node)
        return;
    for (TKnownRow& Known : FKnown)
        if (Known.Node == Node)
            return;
    FKnown[FNextKnown] = {Node, Row};
    FNextKnown = (FNextKnown + 1) % FKnown.size();
}

// Does nothing when From is not remembered. Stepping back from row 0 wraps the sum, but To is then
// null and Note drops it.
void TVisibleRows::NoteStep(PVirtualNode From, PVirtualNode To, int Step) const
{
    for (const TKnownRow& Known : FKnown)
        if (Known.Node == From) {
            Note(To, Known.Row + Step);
            return;
        }
}

PVirtualNode TVisibleRows::KnownNodeNear(std::uint32_t Row, std::uint32_t& KnownRow) const
{
    PVirtualNode Best = nullptr;
    // One past the limit, so that the strict comparison below still accepts a distance of exactly
    // 256.
    std::uint32_t BestDistance = MaxStep + 1;
    for (const TKnownRow& Known : FKnown) {
        if (!Known.Node)
            continue;
        // The rows are unsigned, so the smaller is subtracted from the larger to avoid wrapping.
        const std::uint32_t Distance = Known.Row > Row ? Known.Row - Row : Row - Known.Row;
        if (Distance < BestDistance) {
            Best = Known.Node;
            BestDistance = Distance;
            KnownRow = Known.Row;
        }
    }
    return Best;
}

bool TVisibleRows::IsVisible(PVirtualNode Node) const
{
    if (!Node)
        return false;
    // A remembered node counts as shown without asking the store, so Forget must run once nodes
    // are hidden or freed.
    for (const TKnownRow& Known : FKnown)
        if (Known.Node == Node)
            return true;
    return FStore.IsVisible(Node);
}

PVirtualNode TVisibleRows::First() const
{
    const PVirtualNode Node = FStore.FirstVisible();
    Note(Node, 0);
    return Node;
}

PVirtualNode TVisibleRows::Last() const
{
    const PVirtualNode Node = FStore.LastVisible();
    // With no rows this wraps, which does no harm as long as Node is null then.
    Note(Node, Count() - 1);
    return Node;
}

PVirtualNode TVisibleRows::Next(PVirtualNode Node) const
{
    if (!IsVisible(Node))
        return nullptr;
    const PVirtualNode Next = FStore.NextVisible(Node);
    NoteStep(Node, Next, +1);
    return Next;
}

PVirtualNode TVisibleRows::Previous(PVirtualNode Node) const
{
    if (!IsVisible(Node))
        return nullptr;
    const PVirtualNode Previous = FStore.PrevVisible(Node);
    NoteStep(Node, Previous, -1);
    return Previous;
}

PVirtualNode TVisibleRows::NodeAt(std::uint32_t Row) const
{
    if (Row >= Count())
        return nullptr;
    std::uint32_t At = 0;
    PVirtualNode Node = KnownNodeNear(Row, At);
    if (!Node) {
        Node = FStore.NodeAtRow(Row);
        At = Row;
    }
    // At most one loop runs: from remembered row 10 to row 13 takes three NextVisible calls, and
    // after a fresh lookup neither runs.
    for (; At < Row; ++At)
        Node = FStore.NextVisible(Node);
    for (; At > Row; --At)
        Node = FStore.PrevVisible(Node);
    Note(Node, Row);
    return Node;
}

std::uint32_t TVisibleRows::RowOf(PVirtualNode Node) const
{
    for (const TKnownRow& Known : FKnown)
        if (Known.Node == Node)
            return Known.Row;
    const std::uint32_t Row = FStore.RowOf(Node);
    Note(Node, Row);
    return Row;
}
