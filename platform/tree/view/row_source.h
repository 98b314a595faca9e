// What the view's parts ask of the tree about a node's row: its caption and whether it shows
// a box (both may run the program's handlers, so neither is const), whether it is selected, and
// whether the tree is in the middle of a change (nothing is laid out then). The tree answers;
// the parts see nothing else of it.
#pragma once

#include "platform/tree/nodes/virtual_node.h"

#include <QString>

class TRowSource {
public:
    // The node's caption as the program tells it.
    virtual QString Text(PVirtualNode Node) = 0;
    // The caption as rows and tooltips show it (the head of a very long one).
    virtual QString DisplayText(PVirtualNode Node) = 0;
    virtual bool ShowsCheckBox(PVirtualNode Node) = 0;
    virtual bool Selected(PVirtualNode Node) const = 0;
    // Inside the tree's update bracket.
    virtual bool IsUpdating() const = 0;

protected:
    ~TRowSource() = default;  // not owned through this
};
