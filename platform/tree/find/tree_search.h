// Find in the tree: the matches of a caption search over every node, shown or not, in
// pre-order, and how many there are. It sees only the node store and a caption for each node.
//
// Nothing here takes long at once: a seek (the first match from a node, or the next or previous
// one) and the count over the whole tree advance only inside Run, by as many nodes as it is
// given, so a caller can spread them over slices of its event loop. The seek goes first; the
// count runs once the seek is done. The state is a few nodes and numbers, whatever the tree's
// size. The caller reports changes of the tree, also while there is no search: ForgetNodesUnder
// before a subtree is removed or moved (no node of it is read afterwards), TreeChanged after
// nodes were added, removed or moved (the count starts over).
#pragma once

#include "platform/tree/find/caption_match.h"
#include "platform/tree/nodes/node_store.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

// Where a search reads the captions: Captions puts each node's caption into the string Into
// holds for it, empty when asked. The search asks for a few dozen nodes at a time and then scans
// them all, so neither the handing out (a handler called, a reference to shared text taken)
// nor the scanning is broken up by the other.
class TCaptionSource {
public:
    virtual void Captions(std::span<const PVirtualNode> Nodes, QString* Into) = 0;

protected:
    ~TCaptionSource() = default;
};

class TTreeSearch {
public:
    TTreeSearch(const TNodeStore& Store, TCaptionSource& Captions);

    // A new search: its first match is the first node at or after From (nullptr: the first
    // node) that matches, wrapping at the end; the count starts over. An empty Match ends
    // the search.
    void Start(TCaptionMatch Match, PVirtualNode From);
    // Seeks the match after (before) From, or the current match when From is nullptr,
    // wrapping; while there is neither, the search starts over from where it last started.
    void Next(PVirtualNode From = nullptr);
    void Previous(PVirtualNode From = nullptr);
    // Ends the search and forgets it.
    void Stop();

    // Advances the pending work by at most Nodes nodes; false once nothing is left to do.
    bool Run(std::size_t Nodes);
    bool Busy() const { return FSeeking || FCountAt; }

    const TCaptionMatch& Match() const { return FMatch; }
    bool Seeking() const { return FSeeking; }
    // The match the last seek stopped at; nullptr while seeking, and when nothing matches.
    PVirtualNode Current() const { return FSeeking ? nullptr : FCurrent; }

    // The matches in the whole tree and the current match's place among them (from 1, in
    // pre-order). Before the count is complete both count what it has seen so far, plus the
    // current match when it has not reached it yet; Ordinal is 0 while there is no current match.
    struct TCount {
        std::uint64_t Ordinal = 0;
        std::uint64_t Total = 0;
        bool Complete = false;
    };
    TCount Count() const;

    // Before Top's subtree is removed or moved: nothing of it is kept. A current match in it
    // is forgotten; a seek goes on after the subtree.
    void ForgetNodesUnder(const TVirtualNode* Top);
    // After nodes were added, removed or moved: the count starts over.
    void TreeChanged();

    // Whether A comes before B in pre-order (both nodes of the store, not the root).
    bool Precedes(const TVirtualNode* A, const TVirtualNode* B) const;

private:
    enum class TSeek { Start, Next, Previous };
    void Step(TSeek Kind, PVirtualNode From);
    void Seek(TSeek Kind, PVirtualNode From);
    void Found(PVirtualNode Node);
    void RestartCount();
    bool Matches(PVirtualNode Node);
    PVirtualNode First() const { return FStore.FirstChild(FStore.Root()); }
    PVirtualNode Last() const;
    // The neighbours in pre-order, wrapping at the ends (which sets FSeekWrapped).
    PVirtualNode After(const TVirtualNode* Node);
    PVirtualNode Before(const TVirtualNode* Node);

    const TNodeStore& FStore;  // not owned: the nodes searched
    TCaptionSource& FCaptions;  // not owned
    TCaptionMatch FMatch;
    PVirtualNode FOrigin = nullptr;   // not owned: where the search started
    PVirtualNode FCurrent = nullptr;  // not owned: the current match

    // The seek under way: the next node to look at, how many are left before it has been
    // round the whole tree, its direction and whether it passed an end.
    bool FSeeking = false;
    TSeek FSeekKind = TSeek::Start;
    PVirtualNode FSeekAt = nullptr;  // not owned
    std::size_t FSeekLeft = 0;
    bool FSeekWrapped = false;

    // Gathers the count's next nodes, at most Room of them, into Seen: by links, or from the
    // run of slots below. Returns how many.
    std::size_t Gather(PVirtualNode* Seen, std::size_t Room);

    // Where the nodes lie in the pool, when a count that followed the links found each node in
    // the slot after the one before: then pre-order is slot order, and later counts read the
    // slots one after another (a step of the pointer, without guessing at the tree's shape).
    // Any change of the tree forgets it.
    TNodeIndex FRunFirst = 0;  // the first node's slot; 0: not known
    std::size_t FRunSize = 0;  // the nodes in the run

    // The count: every node before FCountAt (nullptr: all of them) has been seen.
    PVirtualNode FCountAt = nullptr;  // not owned
    TNodeIndex FCountSlot = 0;         // FCountAt's slot
    std::size_t FCountDone = 0;        // nodes seen
    bool FCountByRun = false;          // it reads the run of slots
    bool FCountInRun = false;          // following links, every step so far went to the next slot
    std::uint64_t FTotal = 0;         // matches seen
    std::uint64_t FUpToCurrent = 0;   // matches seen up to and including the current match
    bool FCurrentSeen = false;        // the count has passed the current match
    bool FCountStarted = false;       // a count was started for this search (and so FCountAt's null means done)
};
