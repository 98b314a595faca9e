// TTreeSearch: a seek and a count that walk the store in pre-order, a slice at a time.
#include "platform/tree/find/tree_search.h"

#include <bit>
#include <utility>

namespace {

// The nodes whose captions are asked for at once: enough to set the scans apart from the
// handler's calls, few enough to stay on the stack.
constexpr std::size_t Batch = TCaptionMatch::MaxAmong;

}  // namespace

TTreeSearch::TTreeSearch(const TNodeStore& Store, TCaptionSource& Captions) : FStore(Store), FCaptions(Captions) {}

bool TTreeSearch::Matches(PVirtualNode Node)
{
    QString Caption;
    FCaptions.Captions({&Node, 1}, &Caption);
    return FMatch.FoundIn(Caption);
}

void TTreeSearch::Start(TCaptionMatch Match, PVirtualNode From)
{
    Stop();
    if (Match.IsEmpty())
        return;
    FMatch = std::move(Match);
    FOrigin = From && !FStore.IsRoot(From) ? From : First();
    RestartCount();
    FSeekWrapped = false;
    Seek(TSeek::Start, FOrigin);
}

void TTreeSearch::Next(PVirtualNode From) { Step(TSeek::Next, From); }

void TTreeSearch::Previous(PVirtualNode From) { Step(TSeek::Previous, From); }

void TTreeSearch::Step(TSeek Kind, PVirtualNode From)
{
    if (FMatch.IsEmpty() || FSeeking)
        return;
    if (From && !FStore.IsRoot(From) && From != FCurrent) {
        // Away from the current match its place is not known: the count starts over.
        RestartCount();
        FCurrent = From;
    } else if (!FCurrent) {
        Start(FMatch, FOrigin);
        return;
    }
    FSeekWrapped = false;
    const PVirtualNode Next = Kind == TSeek::Next ? After(FCurrent) : Before(FCurrent);
    Seek(Kind, Next);
}

void TTreeSearch::Stop()
{
    FMatch = {};
    FOrigin = FCurrent = FSeekAt = FCountAt = nullptr;
    FSeeking = FCountStarted = false;
}

// FSeekWrapped already says whether From is past an end.
void TTreeSearch::Seek(TSeek Kind, PVirtualNode From)
{
    FSeekKind = Kind;
    FSeekAt = From;
    FSeekLeft = FStore.Count();
    FSeeking = FSeekAt != nullptr;
    if (!FSeeking)
        FCurrent = nullptr;
}

bool TTreeSearch::Run(std::size_t Nodes)
{
    while (FSeeking && Nodes > 0) {
        if (FSeekLeft == 0) {  // round the whole tree: nothing matches
            FSeeking = false;
            FCurrent = nullptr;
            FCountAt = nullptr;  // so the count is complete: none
            FTotal = FUpToCurrent = 0;
            break;
        }
        --Nodes;
        --FSeekLeft;
        if (Matches(FSeekAt)) {
            Found(FSeekAt);
            break;
        }
        FSeekAt = FSeekKind == TSeek::Previous ? Before(FSeekAt) : After(FSeekAt);
    }
    while (FCountAt && Nodes > 0) {
        PVirtualNode Seen[Batch];
        const std::size_t Size = Gather(Seen, std::min(Batch, Nodes));
        QString Captions[Batch];
        FCaptions.Captions({Seen, Size}, Captions);
        const std::uint64_t Found = FMatch.FoundAmong({Captions, Size});
        FTotal += std::uint64_t(std::popcount(Found));
        if (!FCurrentSeen) {
            // Up to and including the current match, when it is among these nodes.
            std::size_t Upto = 0;
            while (Upto < Size && Seen[Upto] != FCurrent)
                ++Upto;
            FCurrentSeen = Upto < Size;
            const std::uint64_t Before = Upto + 1 >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (Upto + 1)) - 1;
            FUpToCurrent += std::uint64_t(std::popcount(Found & Before));
        }
        Nodes -= Size;
    }
    return Busy();
}

std::size_t TTreeSearch::Gather(PVirtualNode* Seen, std::size_t Room)
{
    std::size_t Size = 0;
    if (FCountByRun) {
        Size = std::min(Room, FRunSize - FCountDone);
        for (std::size_t i = 0; i < Size; ++i)
            Seen[i] = FStore.At(FCountSlot + TNodeIndex(i));
        FCountSlot += TNodeIndex(Size);
        FCountDone += Size;
        FCountAt = FCountDone < FRunSize ? FStore.At(FCountSlot) : nullptr;
        return Size;
    }
    PVirtualNode Node = FCountAt;
    TNodeIndex Slot = FCountSlot;
    while (Node && Size < Room) {
        Seen[Size++] = Node;
        // NextInSubtree, keeping the slot: the first child, or the next sibling of the node or
        // of its nearest ancestor that has one.
        TNodeIndex Next = Node->FirstChild;
        for (const TVirtualNode* Up = Node; !Next && !FStore.IsRoot(Up); Up = FStore.Parent(Up))
            Next = Up->NextSibling;
        FCountInRun = FCountInRun && (!Next || Next == Slot + 1);
        Slot = Next;
        Node = FStore.At(Next);
    }
    FCountAt = Node;
    FCountSlot = Slot;
    FCountDone += Size;
    if (!Node && FCountInRun) {
        FRunFirst = FStore.SlotOf(First());
        FRunSize = FCountDone;
    }
    return Size;
}

// Where the new match stands among those counted: the count has seen it, or it has not.
// A step of one match from a match the count has seen moves the place by one.
void TTreeSearch::Found(PVirtualNode Node)
{
    const PVirtualNode Old = FCurrent;
    const bool OldSeen = Old && FCurrentSeen;
    FCurrent = Node;
    FSeeking = false;
    const bool Seen = FCountStarted && (!FCountAt || Precedes(Node, FCountAt));
    if (!Seen) {
        FUpToCurrent = FTotal;
        FCurrentSeen = false;
        return;
    }
    FCurrentSeen = true;
    if (FSeekKind == TSeek::Next)
        FUpToCurrent = FSeekWrapped ? 1 : FUpToCurrent + 1;  // seen, so its predecessor was seen too
    else if (FSeekKind == TSeek::Previous)
        FUpToCurrent = FSeekWrapped || !OldSeen ? FTotal : FUpToCurrent - 1;
    else
        FUpToCurrent = FTotal;  // not reached: a new search's count starts with it unseen
}

void TTreeSearch::RestartCount()
{
    FCountAt = FMatch.IsEmpty() ? nullptr : First();
    FCountSlot = FCountAt ? FStore.SlotOf(FCountAt) : 0;
    FCountDone = 0;
    FCountInRun = true;
    // The run holds every node (none is detached, or was added unannounced) from the first on.
    FCountByRun = FCountAt && FRunFirst == FCountSlot && FRunSize == FStore.Count();
    FCountStarted = !FMatch.IsEmpty();
    FTotal = FUpToCurrent = 0;
    FCurrentSeen = false;
}

TTreeSearch::TCount TTreeSearch::Count() const
{
    TCount Count;
    if (FMatch.IsEmpty())
        return Count;
    Count.Complete = !FSeeking && FCountStarted && !FCountAt;
    Count.Total = FTotal;
    if (Current()) {
        Count.Ordinal = FUpToCurrent + (FCurrentSeen ? 0 : 1);
        Count.Total += FCurrentSeen ? 0 : 1;
    }
    return Count;
}

void TTreeSearch::ForgetNodesUnder(const TVirtualNode* Top)
{
    FRunFirst = 0;
    if (FMatch.IsEmpty())
        return;
    // What follows the subtree in pre-order stays where it is.
    const auto Past = [&](PVirtualNode Node) -> PVirtualNode {
        if (!FStore.Contains(Top, Node))
            return Node;
        if (FStore.IsRoot(Top))
            return nullptr;
        if (const PVirtualNode Next = FStore.NextOutsideSubtree(Top, FStore.Root()))
            return Next;
        return FStore.Contains(Top, First()) ? nullptr : First();  // the subtree ends the tree: wrap
    };
    if (FStore.Contains(Top, FCurrent)) {
        FCurrent = nullptr;
        FCurrentSeen = false;
    }
    FOrigin = Past(FOrigin);
    if (FSeeking) {
        FSeekAt = Past(FSeekAt);
        FSeeking = FSeekAt != nullptr;
    }
    // The count's figures no longer hold: it waits for TreeChanged.
    FCountAt = nullptr;
    FCountStarted = false;
}

void TTreeSearch::TreeChanged()
{
    FRunFirst = 0;
    if (FMatch.IsEmpty())
        return;
    if (!FOrigin)
        FOrigin = First();
    RestartCount();
    if (FSeeking) {
        FSeekLeft = FStore.Count();
    } else if (!FCurrent) {
        // Nothing matched, or the match went: new nodes may match.
        FSeekWrapped = false;
        Seek(TSeek::Start, FOrigin);
    }
}

bool TTreeSearch::Precedes(const TVirtualNode* A, const TVirtualNode* B) const
{
    if (A == B)
        return false;
    // Up to the same level: an ancestor comes before its descendants.
    while (A->Level > B->Level) {
        A = FStore.Parent(A);
        if (A == B)
            return false;
    }
    while (B->Level > A->Level) {
        B = FStore.Parent(B);
        if (B == A)
            return true;
    }
    // Then up to children of the same parent.
    while (FStore.Parent(A) != FStore.Parent(B)) {
        A = FStore.Parent(A);
        B = FStore.Parent(B);
    }
    return A->Index < B->Index;
}

PVirtualNode TTreeSearch::Last() const
{
    PVirtualNode Node = FStore.LastChild(FStore.Root());
    for (PVirtualNode Child = Node ? FStore.LastChild(Node) : nullptr; Child; Child = FStore.LastChild(Node))
        Node = Child;
    return Node;
}

PVirtualNode TTreeSearch::After(const TVirtualNode* Node)
{
    if (const PVirtualNode Next = FStore.NextInSubtree(Node, FStore.Root()))
        return Next;
    FSeekWrapped = true;
    return First();
}

PVirtualNode TTreeSearch::Before(const TVirtualNode* Node)
{
    if (PVirtualNode Prev = FStore.PrevSibling(Node)) {
        while (const PVirtualNode Child = FStore.LastChild(Prev))
            Prev = Child;
        return Prev;
    }
    const PVirtualNode Up = FStore.Parent(Node);
    if (Up && !FStore.IsRoot(Up))
        return Up;
    FSeekWrapped = true;
    return Last();
}
