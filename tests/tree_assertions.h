// GoogleTest assertions over whole trees.
#pragma once

#include "platform/tree/virtual_string_tree.h"

#include <gtest/gtest.h>

// Every node of the tree keeps the store's invariants; otherwise the first broken rule.
testing::AssertionResult TreeIsSound(const TVirtualStringTree& Tree);
