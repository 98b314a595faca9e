// TVirtualStringTree: a virtual tree control. It owns the nodes, asks the program through its
// events what each node shows, and draws its rows itself straight from the node store: only
// the rows in the viewport are looked at, expansion lives in the nodes, nothing recurses.
// The tree keeps the nodes, the focus and the update bracket; its view is made of parts it
// owns, each with its own state: the rows (TVisibleRows), the geometry (TTreeGeometry), the
// painter (TTreePainter), the input (TTreeInputController), the drop target
// (TDragDropTracker) and find (TTreeFind). None of them sees the tree: they get the nodes, the
// widget, and the tree as a TRowSource (what a row shows), TTreeCommands (what a user's input
// asks for) or a TTreeFindHost (what find needs).
#pragma once

#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/nodes/node_store.h"
#include "platform/tree/transfer/node_mime_data.h"
#include "platform/tree/transfer/node_stream.h"
#include "platform/tree/tree_options.h"
#include "platform/tree/view/row_source.h"
#include "platform/tree/view/tree_commands.h"
#include "platform/tree/view/visible_rows.h"
#include "platform/user_command.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class TDragDropTracker;
class TTreeFind;
class TTreeGeometry;
class TTreeInputController;
class TTreePainter;

class TVirtualStringTree;
using TBaseVirtualTree = TVirtualStringTree;

enum TVSTTextType { ttNormal, ttStatic };

class TVirtualStringTree : public QAbstractScrollArea, private TRowSource, private TTreeCommands {
    Q_OBJECT
public:
    explicit TVirtualStringTree(QWidget* Parent = nullptr);
    ~TVirtualStringTree() override;

    // Calls that take a node. A parameter that names a parent or the top of a subtree
    // (Parent, Target, FullExpand's Node) takes nullptr as the whole tree's hidden root. Any
    // other node parameter given nullptr or the hidden root gets nothing done and an empty
    // answer (nullptr, false, 0, unchecked, an empty string or rectangle), unless its comment
    // says otherwise. A hidden node (under a closed one) is a node like any other, except to
    // the calls about rows, geometry and scrolling: it has no row there, and they treat it as
    // they treat nullptr.

    // Events, bound by the owner of the tree (in-out parameters by reference).
    std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column,
                       TVSTTextType TextType, QString& CellText)>
        OnGetText;
    std::function<void(TBaseVirtualTree* Sender, PVirtualNode ParentNode, PVirtualNode Node,
                       TVirtualNodeInitStates& InitialStates)>
        OnInitNode;
    std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, const QString& NewText)>
        OnNewText;
    // Appends the node's own bytes (its user-data chunk) when nodes are copied or dragged.
    std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TStream& Stream)> OnSaveNode;

    TStringTreeOptions TreeOptions;

    // The record each node's user-data area holds; settled before the first node is made.
    template <typename T>
    void SetNodeDataType() { FStore.SetDataType(TNodeDataType::Of<T>()); }

    // Nesting bracket: while open, nothing is painted or laid out and no signal is sent;
    // closing the outermost one refreshes the view once and sends StructureChanged.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const override { return FUpdateCount > 0; }

    void Clear();
    // UserData is accepted for the familiar call shape; a new node's data always starts empty.
    // Inline, as GetNodeData: a load makes a node and asks for its data once per line.
    PVirtualNode AddChild(PVirtualNode Parent, void* = nullptr)
    {
        if (!Parent)
            Parent = FStore.Root();
        const PVirtualNode Node = FStore.AddChild(Parent);
        if (FUpdateCount == 0)
            ShowNewChild(Parent);
        return Node;
    }
    void DeleteNode(PVirtualNode Node);
    // The node's user-data area; the first request initialises the node (OnInitNode).
    void* GetNodeData(PVirtualNode Node)
    {
        if (!IsNode(Node))
            return nullptr;
        if (!Node->Initialized)
            InitializeNode(Node);
        return FStore.Data(Node);
    }
    // 0 for a top-level node.
    unsigned GetNodeLevel(const TVirtualNode* Node) const { return IsNode(Node) ? Node->Level : 0; }
    // The node's parent: the hidden root (RootNode()) for a top-level node.
    PVirtualNode NodeParent(const TVirtualNode* Node) const { return IsNode(Node) ? FStore.Parent(Node) : nullptr; }

    PVirtualNode RootNode() { return FStore.Root(); }
    // Node's children (nullptr: the top-level nodes).
    std::uint32_t ChildCount(const TVirtualNode* Node) const { return FStore.ChildCount(Node ? Node : FStore.Root()); }
    std::size_t TotalCount() const { return FStore.Count(); }
    PVirtualNode GetFirstChild(const TVirtualNode* Node) const { return FStore.FirstChild(Node ? Node : FStore.Root()); }
    PVirtualNode GetNextSibling(const TVirtualNode* Node) const { return IsNode(Node) ? FStore.NextSibling(Node) : nullptr; }
    // Pre-order over the whole tree.
    PVirtualNode GetFirst() const { return FStore.FirstChild(FStore.Root()); }
    PVirtualNode GetNext(const TVirtualNode* Node) const
    {
        return IsNode(Node) ? FStore.NextInSubtree(Node, FStore.Root()) : nullptr;
    }

    // The node's caption as the program tells it (OnGetText).
    QString Text(PVirtualNode Node) override;
    // The same into CellText, which is empty: what OnGetText is handed. Find asks for every
    // node's caption this way, into strings it keeps for the next nodes.
    void TextInto(PVirtualNode Node, QString& CellText)
    {
        if (!IsNode(Node))
            return;  // the root has no data for a handler to read
        if (!Node->Initialized)
            InitializeNode(Node);
        if (OnGetText)
            OnGetText(this, Node, -1, ttNormal, CellText);
    }
    // The caption as rows and tooltips show it: laying text out costs time in proportion to
    // its length, so a caption longer than the display cap shows only its head.
    QString DisplayText(PVirtualNode Node) override;
    TCheckState CheckState(const TVirtualNode* Node) const { return IsNode(Node) ? Node->CheckState : csUncheckedNormal; }
    // Checked or unchecked (mixed is derived, never set); sends CheckStateChanged for Node.
    void SetCheckState(PVirtualNode Node, TCheckState State);
    // What Space, a click on the box and a reader's Toggle do: a checked node becomes
    // unchecked, any other checked. Nothing for a node without a box.
    void ToggleCheck(PVirtualNode Node) override;
    bool ShowsCheckBox(PVirtualNode Node) override
    {
        if (!TreeOptions.MiscOptions.Contains(toCheckSupport) || !IsNode(Node))
            return false;
        if (!Node->Initialized)
            InitializeNode(Node);
        return Node->CheckType != ctNone;
    }

    // Expansion. A node without children is never expanded. Collapsing a node that holds the
    // focus below it moves the focus to that node. A hidden node opens and closes too; its
    // rows show once the nodes above it are open.
    bool Expanded(PVirtualNode Node) const;
    void SetExpanded(PVirtualNode Node, bool Expand) override;
    // Node's whole subtree, Node included; the whole tree for nullptr. Any depth.
    void FullExpand(PVirtualNode Node = nullptr) override;
    void FullCollapse(PVirtualNode Node = nullptr);

    // Rows: the nodes whose ancestors are all expanded, in pre-order.
    std::uint32_t VisibleCount() const;
    bool IsVisible(PVirtualNode Node) const;
    PVirtualNode GetFirstVisible() const;
    PVirtualNode GetLastVisible() const;
    PVirtualNode GetNextVisible(PVirtualNode Node) const;      // nullptr after the last row
    PVirtualNode GetPreviousVisible(PVirtualNode Node) const;  // nullptr before the first row
    PVirtualNode NodeAtRow(std::uint32_t Row) const;           // nullptr past the end
    std::uint32_t RowOf(PVirtualNode Node) const;              // TNodeStore::NoRow unless shown
    int DefaultNodeHeight() const;                             // every row's height, logical pixels

    // Scrolls vertically so Node's row is in the viewport, and horizontally so its box and
    // the start of its caption are; expands nothing (a hidden node is left alone).
    void ScrollIntoView(PVirtualNode Node);

    // Geometry in viewport coordinates (logical pixels, mirrored for right-to-left).
    // The node whose row contains ViewportPos.y(), or nullptr below the last row.
    PVirtualNode GetNodeAt(const QPoint& ViewportPos) const;
    // The node's cell (box and caption, from its indentation to the viewport's far edge);
    // where it would be when scrolled out of the viewport; empty when the node is hidden.
    QRect GetDisplayRect(PVirtualNode Node) const;
    // The check box, and the branch indicator (expand/collapse button); empty when the node
    // has none or is hidden.
    QRect CheckBoxRect(PVirtualNode Node) const;
    QRect ButtonRect(PVirtualNode Node) const;

    // Single selection: the focused node is the selected one. nullptr (or the root) clears
    // both. With Scroll, the new focus is scrolled into view (as keys do; a click leaves the
    // view where it is). A hidden node takes the focus too: the row of the outermost closed
    // node above it shows it, and nothing scrolls.
    PVirtualNode FocusedNode() const { return FFocused; }
    void SetFocusedNode(PVirtualNode Node, bool Scroll = true) override;
    bool Selected(PVirtualNode Node) const override { return Node && Node == FFocused; }
    // The focus, or the outermost closed node it is hidden under: the row that shows it.
    PVirtualNode ShownFocus() const override;
    // Whether Node is Top or lies in Top's subtree; false when either is nullptr.
    bool Contains(const TVirtualNode* Top, const TVirtualNode* Node) const { return FStore.Contains(Top, Node); }
    // Opens a closed node, closes an open one.
    void ToggleExpanded(PVirtualNode Node) override;
    // Repaints Node's row (nothing while the update bracket is open).
    void InvalidateNode(PVirtualNode Node);

    // Node streams, for the clipboard and drag and drop; callable without any GUI event.
    // Node with its subtree as the binary node stream (captions from OnGetText, user data
    // from OnSaveNode); empty for nullptr. TextLength, when given, receives the length of its
    // outline text.
    QByteArray SaveNodes(PVirtualNode Node, std::uint64_t* TextLength = nullptr);
    // The stream and its outline text (made from the stream whenever asked for, and left out
    // when longer than OutlineTextLimit()), marked as coming from this tree. Throws nothing:
    // nullptr, with the reason in Why, when the subtree cannot be written (a caption or a
    // node's data too long for a stream, a handler's error) or there is none (nullptr).
    std::unique_ptr<TNodeMimeData> CreateMimeData(PVirtualNode Node, QString* Why = nullptr) override;
    // The same for a drag this tree starts, which it then knows as its own; on refusal the
    // user is told why ("Cannot drag: ...") and the result is nullptr. nullptr for nullptr,
    // without a word.
    std::unique_ptr<QMimeData> CreateDragData(PVirtualNode Node);
    // Inserts what Data holds (the node stream; else the files a text/uri-list names, each read
    // as an outline file whatever its encoding; else its text read as an outline) as children
    // of Target (nullptr: top level), before Before (nullptr: after the last), as
    // InsertStreamedNodes does. Data that holds none of them, a stream that cannot be read, or
    // files none of which can be read, are refused the same way. What was left out (bad lines,
    // files that cannot be read) is told in one box once the nodes are in. A long insert shows
    // a progress window; when the user stops it there, nothing is inserted and the result is
    // false with an empty Why.
    bool InsertNodes(const QMimeData& Data, PVirtualNode Target, PVirtualNode Before = nullptr,
                     QString* Why = nullptr) override;
    // The same for nodes already read. Captions go through OnNewText; streamed check states
    // are restored (a mixed leaf as unchecked), and nodes without states start as AddChild's
    // do; then the parents are recomputed, and the view refreshes once.
    // Returns false, with the reason in Why and the tree exactly as before, when Before is not
    // a child of Target, the nodes skip a level (or the first is not a top node), they would
    // nest too deep or give Target too many children, memory runs out or a handler throws
    // while they are built. Nothing is thrown then; only running out of memory while the
    // views are told of the new states, once the nodes are in place, throws std::bad_alloc.
    bool InsertStreamedNodes(const TStreamedNodes& Nodes, PVirtualNode Target, PVirtualNode Before = nullptr,
                             QString* Why = nullptr);
    // Moves Node with its subtree (expansion inside it survives) to Target (nullptr:
    // top level), before Before (nullptr: after the last). Returns false, with the reason in
    // Why and nothing changed, when there is no Node, Target is Node or lies in its subtree,
    // Before is not a child of Target, or the result would nest too deep.
    bool MoveNode(PVirtualNode Node, PVirtualNode Target, PVirtualNode Before = nullptr, QString* Why = nullptr) override;

    // The clipboard commands behind Ctrl+C, Ctrl+X, Ctrl+V and Esc, on the focused node. Each
    // tells the user itself why it failed, and returns false then; a copy or cut that fails
    // leaves the clipboard and the cut marks as they were. A copy or cut whose text is left
    // out says so in a passing note (ShowNotice), not a box. A paste of nothing usable (no
    // nodes, no text) does nothing at all.
    bool CopyToClipboard() override;
    bool CutToClipboard() override;
    bool PasteFromClipboard() override;
    void ClearCutMarks() override;
    PVirtualNode CutNode() const override { return FCut.Node; }
    // Replaces what runs a drag this tree starts (nullptr restores QDrag::exec); returns the
    // previous runner. Lets tests and tools drive drags where the platform has none.
    using TDragRunner = std::function<void(QDrag& Drag)>;
    static TDragRunner SetDragRunner(TDragRunner Runner);
    // Drags Node with its subtree, as a left-button drag from its row does; returns when the
    // drag is over.
    void StartDrag(PVirtualNode Node) override;
    // The node of the drag this tree started that Data comes from, or nullptr for other data.
    PVirtualNode DraggedNode(const QMimeData& Data) const override;

    // Shown in the viewport while the tree has no nodes, in the palette's placeholder colour,
    // and meanwhile the tree's accessible description: for an empty tree to say why it is
    // empty and what to do. Empty: nothing is shown.
    void SetEmptyText(const QString& Text);
    const QString& EmptyText() const { return FEmptyText; }

    const TNodeStore& Store() const { return FStore; }
    // Find in the tree (Ctrl+F, F3): its bar and its search.
    TTreeFind& Finder() { return *FFind; }
    // A node of this tree's, not nullptr and not the hidden root.
    bool IsNode(const TVirtualNode* Node) const { return Node && !FStore.IsRoot(Node); }

signals:
    // Sent only outside the update bracket; a bulk change (a load, a full expand or collapse,
    // a paste, a move, a delete) sends one StructureChanged instead of per-node signals.
    void FocusChanged(PVirtualNode Node);         // Node may be nullptr
    void NodeExpandedChanged(PVirtualNode Node);  // one node opened or closed
    void CheckStateChanged(PVirtualNode Node);    // Node was ticked or unticked; its subtree and
                                                  // ancestors may have changed with it
    void StructureChanged();                      // nodes or rows changed in bulk
    // Sent before Top's subtree leaves its place (Clear, DeleteNode, MoveNode, and so a cut's
    // paste and a drop that moves), inside the update bracket too, while its nodes still exist:
    // whoever keeps nodes or rows of the tree lets go of them here.
    void NodesAboutToBeRemoved(PVirtualNode Top);

protected:
    // Inline, with the form below: a load and a paste initialise every node they make.
    void InitializeNode(PVirtualNode Node)
    {
        // A top-level node (and a detached one) has no parent to tell.
        if (!Node->Initialized)
            InitializeNode(Node, Node->Parent == RootSlot ? nullptr : FStore.At(Node->Parent));
    }
    // The same, for a caller that knows the node's parent (nullptr for a top-level node).
    void InitializeNode(PVirtualNode Node, PVirtualNode Parent)
    {
        if (Node->Initialized)
            return;
        Node->Initialized = 1;
        TVirtualNodeInitStates InitialStates = ivsNone;
        if (OnInitNode)
            OnInitNode(this, Parent, Node, InitialStates);
    }

    bool viewportEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Nodes handed out in this tree's clipboard or drag data, named by the serial written
    // into that data so a paste or drop can tell it comes from here.
    struct TSourceNodes {
        PVirtualNode Node = nullptr;  // not owned; nullptr when none
        std::uint64_t Serial = 0;
    };

    void Refresh();  // after a change of rows: scroll bars and a repaint, unless updating
    void ShowNewChild(PVirtualNode Parent);  // outside the update bracket, after AddChild
    void DescribeIfEmpty();  // the accessible description follows the empty text
    // InsertStreamedNodes, asking KeepGoing every few thousand nodes whether to go on; when it
    // says no, nothing is inserted and Why is empty.
    bool InsertStreamedNodes(const TStreamedNodes& Nodes, PVirtualNode Target, PVirtualNode Before, QString* Why,
                             const std::function<bool(std::size_t Built)>& KeepGoing);
    // The tree as its view's parts see it.
    TRowSource& AsRowSource() { return *this; }
    TTreeCommands& AsCommands() { return *this; }

    // Nodes and the focus (virtual_string_tree.cpp, node_transfer.cpp).
    bool IsFrom(const QMimeData& Data, const TSourceNodes& Source) const;
    void SetCutMarks(PVirtualNode Top, bool Marked);
    // The focused node's data onto the clipboard; nullptr, with Doing's failure reported, if not.
    PVirtualNode PutFocusedOnClipboard(const char* Doing);
    void ChangeFocus(PVirtualNode Node);  // focus and select, without scrolling
    enum class TRemoval { Destroyed, Moved };
    // The one step every removal takes first, while Top's subtree is still in place.
    void ForgetNodesUnder(PVirtualNode Top, TRemoval Removal);
    void FocusOutOfCollapsed(PVirtualNode Node);  // Node collapsed: a focus below it moves up
    void NotifyStructure();
    void WatchClipboard();
    class TFindHost;  // what find sees of the tree (virtual_string_tree.cpp)

    TNodeStore FStore;  // owned: every node of this tree
    int FUpdateCount = 0;
    std::uint64_t FSerial = 0;
    TSourceNodes FCut;
    TSourceNodes FDrag;
    PVirtualNode FFocused = nullptr;  // not owned; forgotten before it is destroyed
    QMetaObject::Connection FClipboardWatch;  // clears the cut marks when the clipboard moves on
    QString FEmptyText;
    TDeferredFailureReport FViewFailures{"Cannot show the tree"};  // painting, resizing, scrolling, tooltips

    // The view's parts, owned; each keeps its own state and lets go of nodes in ForgetNodesUnder.
    TVisibleRows FRows{FStore};
    std::unique_ptr<TTreeGeometry> FGeometry;
    std::unique_ptr<TFindHost> FFindHost;
    std::unique_ptr<TTreeFind> FFind;
    std::unique_ptr<TTreePainter> FPainter;
    std::unique_ptr<TTreeInputController> FInput;
    std::unique_ptr<TDragDropTracker> FDragDrop;
};
