// TVirtualStringTree's rows: the visible nodes in pre-order, looked up through the store's
// per-node row counts, with the last few lookups remembered so that neighbouring rows are a
// step away instead of a walk from the root (a walk down a million-level chain is a million
// steps).
#include "virtual_string_tree.h"

namespace {
// Further than this from a remembered row, a fresh lookup is cheaper than stepping.
constexpr std::uint32_t MaxStep = 256;
}  // namespace

void TVirtualStringTree::NoteRow(PVirtualNode Node, std::uint32_t Row) const
{
    if (!Node)
        return;
    for (TKnownRow& Known : FKnownRows)
        if (Known.Node == Node)
            return;
    FKnownRows[FNextKnownRow] = {Node, Row};
    FNextKnownRow = (FNextKnownRow + 1) % FKnownRows.size();
}

PVirtualNode TVirtualStringTree::KnownNodeNear(std::uint32_t Row, std::uint32_t& KnownRow) const
{
    PVirtualNode Best = nullptr;
    std::uint32_t BestDistance = MaxStep + 1;
    for (const TKnownRow& Known : FKnownRows) {
        if (!Known.Node)
            continue;
        const std::uint32_t Distance = Known.Row > Row ? Known.Row - Row : Row - Known.Row;
        if (Distance < BestDistance) {
            Best = Known.Node;
            BestDistance = Distance;
            KnownRow = Known.Row;
        }
    }
    return Best;
}

std::uint32_t TVirtualStringTree::VisibleCount() const { return FStore.VisibleCount(); }

bool TVirtualStringTree::IsVisible(PVirtualNode Node) const
{
    if (!Node)
        return false;
    for (const TKnownRow& Known : FKnownRows)
        if (Known.Node == Node)
            return true;
    return FStore.IsVisible(Node);
}

PVirtualNode TVirtualStringTree::GetFirstVisible() const
{
    const PVirtualNode Node = FStore.FirstVisible();
    NoteRow(Node, 0);
    return Node;
}

PVirtualNode TVirtualStringTree::GetLastVisible() const
{
    const PVirtualNode Node = FStore.LastVisible();
    NoteRow(Node, VisibleCount() - 1);
    return Node;
}

PVirtualNode TVirtualStringTree::GetNextVisible(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    const PVirtualNode Next = FStore.NextVisible(Node);
    NoteStep(Node, Next, +1);
    return Next;
}

PVirtualNode TVirtualStringTree::GetPreviousVisible(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    const PVirtualNode Previous = FStore.PrevVisible(Node);
    NoteStep(Node, Previous, -1);
    return Previous;
}

void TVirtualStringTree::NoteStep(PVirtualNode From, PVirtualNode To, int Step) const
{
    for (const TKnownRow& Known : FKnownRows)
        if (Known.Node == From) {
            NoteRow(To, Known.Row + Step);
            return;
        }
}

PVirtualNode TVirtualStringTree::NodeAtRow(std::uint32_t Row) const
{
    if (Row >= VisibleCount())
        return nullptr;
    std::uint32_t At = 0;
    PVirtualNode Node = KnownNodeNear(Row, At);
    if (!Node) {
        Node = FStore.NodeAtRow(Row);
        At = Row;
    }
    for (; At < Row; ++At)
        Node = FStore.NextVisible(Node);
    for (; At > Row; --At)
        Node = FStore.PrevVisible(Node);
    NoteRow(Node, Row);
    return Node;
}

std::uint32_t TVirtualStringTree::RowOf(PVirtualNode Node) const
{
    if (!Node)
        return TNodeStore::NoRow;  // an empty remembered row holds nullptr too
    for (const TKnownRow& Known : FKnownRows)
        if (Known.Node == Node)
            return Known.Row;
    const std::uint32_t Row = FStore.RowOf(Node);
    if (Row != TNodeStore::NoRow)  // a hidden node's answer is no row to remember
        NoteRow(Node, Row);
    return Row;
}
