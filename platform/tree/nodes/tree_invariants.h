// The node store's invariants, checked over every node (the root and the leaves included):
// for tests, fuzz targets and the monkey.
#pragma once

#include "platform/tree/nodes/node_store.h"

#include <QString>

// True when the links agree with each other (parents, sibling rings, indexes, slots), levels
// follow the parents, only nodes with children are expanded, every row count is its node's own
// row plus its shown children's counts, the row index holds exactly the shown nodes in
// pre-order and its own bookkeeping holds, the live count matches the nodes reached, and the
// check states are consistent (CheckStatesConsistent). Otherwise false, with the first broken
// rule in Why. Iterative and O(nodes).
bool TreeInvariantsHold(const TNodeStore& Store, QString* Why = nullptr);
