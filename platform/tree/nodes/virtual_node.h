// One node of the virtual tree: links, level, states and row count. Its user data follows it
// in the pool.
#pragma once

#include <cstdint>

using TNodeIndex = std::uint32_t;  // a pool slot; 0 means "no node"
using TColumnIndex = int;

// The header's bit-fields share one 32-bit unit only if they all have the same underlying
// type (MinGW and MSVC start a new unit when it changes), so the enums stored there are 32-bit.
enum TCheckType : std::uint32_t { ctNone, ctTriStateCheckBox };

// The values double as weights: a parent's state follows from the sum over its children.
enum TCheckState : std::uint32_t { csUncheckedNormal = 0, csMixedNormal = 1, csCheckedNormal = 2 };

enum TVirtualNodeInitState : std::uint8_t { ivsNone = 0, ivsExpanded = 1, ivsHasChildren = 2 };
using TVirtualNodeInitStates = std::uint8_t;  // a set of TVirtualNodeInitState flags

// The Parent link's value for a top-level node: the hidden root lives outside the pool.
inline constexpr TNodeIndex RootSlot = ~TNodeIndex(0);

// All links are slot numbers (read them through TNodeStore), which keeps the header at 32 bytes.
struct TVirtualNode {
    TNodeIndex Parent = 0;       // RootSlot for top-level nodes; 0 for the root and detached tops
    TNodeIndex FirstChild = 0;
    TNodeIndex NextSibling = 0;
    // The previous sibling; for a first child (and a detached top), the LAST sibling, so
    // appending is O(1) and a node's own slot can be found from its neighbours.
    TNodeIndex PrevSibling = 0;
    std::uint32_t Index = 0;        // row among its siblings
    std::uint32_t ChildWeight = 0;  // sum of the children's TCheckState values
    // Rows this node's subtree shows while the node itself is shown: 1, plus its children's
    // counts when it is expanded. The hidden root counts only its children: every row.
    std::uint32_t VisibleCount = 1;
    std::uint32_t Level : 26 = 0;   // ancestors below the hidden root; stored so GetNodeLevel is O(1)
    TCheckType CheckType : 1 = ctNone;
    TCheckState CheckState : 2 = csUncheckedNormal;
    std::uint32_t Initialized : 1 = 0;  // OnInitNode has run
    std::uint32_t Expanded : 1 = 0;     // its children are shown; never set on a childless node
    std::uint32_t CutMark : 1 = 0;      // marked by a cut, drawn dimmed until the paste
};
using PVirtualNode = TVirtualNode*;

static_assert(sizeof(TVirtualNode) == 32, "a node header is meant to stay at 32 bytes");

inline constexpr std::uint32_t MaxNodeLevel = (1u << 26) - 1;
