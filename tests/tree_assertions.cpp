// GoogleTest assertions over whole trees.
#include "tree_assertions.h"

#include "platform/tree/nodes/tree_invariants.h"

// The checker writes the broken rule into Why, and that text becomes the message of the failed
// assertion.
testing::AssertionResult TreeIsSound(const TVirtualStringTree& Tree)
{
    QString Why;
    if (TreeInvariantsHold(Tree.Store(), &Why))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << Why.toStdString();
}
