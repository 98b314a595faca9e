// Tri-state tracking: a tick sets the whole subtree; each parent shows its children's common
// state, or mixed. Parents keep the sum of their children's states, so every change costs the
// subtree it sets plus O(depth) upwards, and nothing recurses.
#pragma once

#include "platform/tree/nodes/node_store.h"

// The state a parent shows, from its children; a leaf keeps its own, but is never mixed.
TCheckState DerivedCheckState(const TNodeStore& Store, const TVirtualNode* Node);

// Sets Node and its subtree to State (checked or unchecked) and updates the ancestors.
void SetCheckStateTracked(TNodeStore& Store, PVirtualNode Node, TCheckState State);

// After Parent's ChildWeight changed (children added, removed or restored), brings Parent and
// its ancestors into line.
void SyncAncestors(TNodeStore& Store, PVirtualNode Parent);

// True when every weight is the sum of its children's states, every parent shows the state
// derived from them, and no leaf is mixed. For tests.
bool CheckStatesConsistent(const TNodeStore& Store);
