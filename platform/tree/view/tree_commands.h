// The commands the view's input and drop parts issue to the tree that owns them, with the
// little of the tree's own state they decide by (the focus, the cut, the tree's own drag).
// The tree carries them out and repaints; the parts see nothing else of it.
#pragma once

#include "platform/tree/nodes/virtual_node.h"

#include <memory>

class QMimeData;
class QString;
class TNodeMimeData;

class TTreeCommands {
public:
    // The focus, or the outermost closed node it is hidden under: the row that shows it.
    virtual PVirtualNode ShownFocus() const = 0;
    // Focus and select Node (nullptr: nothing); with Scroll, scroll it into view.
    virtual void SetFocusedNode(PVirtualNode Node, bool Scroll) = 0;
    virtual void SetExpanded(PVirtualNode Node, bool Expand) = 0;
    virtual void ToggleExpanded(PVirtualNode Node) = 0;
    virtual void FullExpand(PVirtualNode Node) = 0;
    virtual void ToggleCheck(PVirtualNode Node) = 0;

    // The clipboard, on the focused node; each reports its own failures.
    virtual bool CopyToClipboard() = 0;
    virtual bool CutToClipboard() = 0;
    virtual bool PasteFromClipboard() = 0;
    virtual PVirtualNode CutNode() const = 0;
    virtual void ClearCutMarks() = 0;

    // Dragging from the tree, and dropping on it (Target nullptr: the top level; Before
    // nullptr: after the last child).
    virtual void StartDrag(PVirtualNode Node) = 0;
    // The node of the tree's own drag that Data comes from, or nullptr.
    virtual PVirtualNode DraggedNode(const QMimeData& Data) const = 0;
    virtual bool MoveNode(PVirtualNode Node, PVirtualNode Target, PVirtualNode Before, QString* Why) = 0;
    virtual bool InsertNodes(const QMimeData& Data, PVirtualNode Target, PVirtualNode Before, QString* Why) = 0;
    // Node with its subtree as clipboard data, or nullptr with the reason in Why.
    virtual std::unique_ptr<TNodeMimeData> CreateMimeData(PVirtualNode Node, QString* Why) = 0;

protected:
    ~TTreeCommands() = default;  // not owned through this
};
