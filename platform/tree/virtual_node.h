// One node of the virtual tree: links, level, states. Its user data follows it in the pool.
#pragma once

#include <cstdint>

using TNodeIndex = std::uint32_t;  // a pool slot; 0 means "no node"
using TColumnIndex = int;

enum TCheckType : std::uint8_t { ctNone, ctTriStateCheckBox };

// The values double as weights: a parent's state follows from the sum over its children.
enum TCheckState : std::uint8_t { csUncheckedNormal = 0, csMixedNormal = 1, csCheckedNormal = 2 };

enum TVirtualNodeInitState : std::uint8_t { ivsNone = 0, ivsExpanded = 1, ivsHasChildren = 2 };
using TVirtualNodeInitStates = std::uint8_t;  // a set of TVirtualNodeInitState flags

struct TVirtualNode {
    TVirtualNode* Parent = nullptr;  // not owned; nullptr only for the hidden root and free slots
    TNodeIndex FirstChild = 0;
    TNodeIndex NextSibling = 0;
    TNodeIndex PrevSibling = 0;  // for the first child: the last sibling, so appending is O(1)
    std::uint32_t Index = 0;     // row among its siblings
    std::uint32_t ChildWeight = 0;  // sum of the children's TCheckState values
    std::uint32_t Level : 26 = 0;   // ancestors below the hidden root; stored so GetNodeLevel is O(1)
    TCheckType CheckType : 1 = ctNone;
    TCheckState CheckState : 2 = csUncheckedNormal;
    std::uint8_t Initialized : 1 = 0;    // OnInitNode has run
    std::uint8_t ChildrenSeen : 1 = 0;   // a model client has made an index of one of its children
    std::uint8_t CutMark : 1 = 0;        // marked by a cut, drawn dimmed until the paste
};
using PVirtualNode = TVirtualNode*;

static_assert(sizeof(TVirtualNode) == 32, "a node header is meant to stay at 32 bytes");

inline constexpr std::uint32_t MaxNodeLevel = (1u << 26) - 1;
