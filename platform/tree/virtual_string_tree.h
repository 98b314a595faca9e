// TVirtualStringTree: a virtual tree view. It owns the nodes and asks the program, through
// its events, what each node shows. Qt paints, scrolls and handles keys; we keep the nodes.
#pragma once

#include "check_tracking.h"
#include "node_store.h"
#include "node_stream.h"
#include "tree_model.h"
#include "tree_options.h"

#include <QTreeView>

#include <cstddef>
#include <functional>
#include <memory>

class QDrag;
class QMimeData;

class TVirtualStringTree;
using TBaseVirtualTree = TVirtualStringTree;

enum TVSTTextType { ttNormal, ttStatic };

class TVirtualStringTree : public QTreeView {
    Q_OBJECT
public:
    explicit TVirtualStringTree(QWidget* Parent = nullptr);
    ~TVirtualStringTree() override;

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

    // Nesting bracket: while open, views see an empty tree and no signal is sent; closing the
    // outermost one shows the result with a single reset.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    void Clear();
    // UserData is accepted for the familiar call shape; a new node's data always starts empty.
    PVirtualNode AddChild(PVirtualNode Parent, void* UserData = nullptr);
    void DeleteNode(PVirtualNode Node);
    // The node's user-data area; the first request initialises the node (OnInitNode).
    void* GetNodeData(PVirtualNode Node);
    unsigned GetNodeLevel(const TVirtualNode* Node) const { return Node->Level; }
    // The node's parent: the hidden root (RootNode()) for a top-level node.
    PVirtualNode NodeParent(const TVirtualNode* Node) const { return FStore.Parent(Node); }

    PVirtualNode RootNode() { return FStore.Root(); }
    std::uint32_t ChildCount(const TVirtualNode* Node) const { return FStore.ChildCount(Node); }
    std::size_t TotalCount() const { return FStore.Count(); }
    PVirtualNode GetFirstChild(const TVirtualNode* Node) const { return FStore.FirstChild(Node ? Node : FStore.Root()); }
    PVirtualNode GetNextSibling(const TVirtualNode* Node) const { return FStore.NextSibling(Node); }
    // Pre-order over the whole tree.
    PVirtualNode GetFirst() const { return FStore.FirstChild(FStore.Root()); }
    PVirtualNode GetNext(const TVirtualNode* Node) const { return FStore.NextInSubtree(Node, FStore.Root()); }

    // The node's caption as the program tells it (OnGetText).
    QString Text(PVirtualNode Node);
    TCheckState CheckState(const TVirtualNode* Node) const { return Node->CheckState; }
    void SetCheckState(PVirtualNode Node, TCheckState State);
    // Inline: a view asks (through the model's flags) once per row it lays out.
    bool ShowsCheckBox(PVirtualNode Node)
    {
        if (!TreeOptions.MiscOptions.Contains(toCheckSupport))
            return false;
        if (!Node->Initialized)
            InitializeNode(Node);
        return Node->CheckType != ctNone;
    }

    // Qt's tree view lays out expanded rows recursively, at a cost that grows with the square
    // of the expanded depth; nodes this deep are kept collapsed so no outline can exhaust the
    // stack or stall the window. Everything else (ticks, streams, teardown) works at any depth.
    static constexpr unsigned MaxExpandedLevel = 10'000;
    // Expands Node's whole subtree (the whole tree for nullptr), down to MaxExpandedLevel.
    void FullExpand(PVirtualNode Node = nullptr);

    PVirtualNode FocusedNode() const;  // nullptr when no node has the focus
    PVirtualNode NodeAt(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TVirtualNode* Node) const { return FModel->IndexFromNode(Node); }

    // Node streams, for the clipboard and drag and drop; callable without any GUI event.
    // Node with its subtree as the binary node stream (captions from OnGetText, user data
    // from OnSaveNode).
    QByteArray SaveNodes(PVirtualNode Node);
    // The stream and its outline text (made from the stream when first asked for), marked as
    // coming from this tree. Throws nothing: nullptr, with the reason in Why, when the subtree
    // cannot be written (a caption or a node's data too long for a stream, a handler's error).
    std::unique_ptr<QMimeData> CreateMimeData(PVirtualNode Node, QString* Why = nullptr);
    // The same for a drag this tree starts, which it then knows as its own; on refusal the
    // user is told why ("Cannot drag: ...") and the result is nullptr.
    std::unique_ptr<QMimeData> CreateDragData(PVirtualNode Node);
    // Inserts what Data holds (the node stream, or else its text read as an outline; bad text
    // lines get the loader's message box) as children of Target (nullptr: top level), before
    // Before (nullptr: after the last), as InsertStreamedNodes does. Data that holds neither,
    // or a stream that cannot be read, is refused the same way.
    bool InsertNodes(const QMimeData& Data, PVirtualNode Target, PVirtualNode Before = nullptr,
                     QString* Why = nullptr);
    // The same for nodes already read. Captions go through OnNewText; streamed check states
    // are restored (a mixed leaf as unchecked), and nodes without states start as AddChild's
    // do; then the parents are recomputed. Views hear of one insertion.
    // Returns false, with the reason in Why and the tree exactly as before, when Before is not
    // a child of Target, the nodes skip a level (or the first is not a top node), they would
    // nest too deep or give Target too many children, memory runs out or a handler throws
    // while they are built. Nothing is thrown then; only running out of memory while the
    // views are told of the new states, once the nodes are in place, throws std::bad_alloc.
    bool InsertStreamedNodes(const TStreamedNodes& Nodes, PVirtualNode Target, PVirtualNode Before = nullptr,
                             QString* Why = nullptr);
    // Moves Node with its subtree (persistent indexes and expansion survive) to Target (nullptr:
    // top level), before Before (nullptr: after the last). Returns false, with the reason in
    // Why and nothing changed, when there is no Node, Target is Node or lies in its subtree,
    // Before is not a child of Target, or the result would nest too deep.
    bool MoveNode(PVirtualNode Node, PVirtualNode Target, PVirtualNode Before = nullptr, QString* Why = nullptr);

    // The clipboard commands behind Ctrl+C, Ctrl+X, Ctrl+V and Esc, on the focused node. Each
    // tells the user itself why it failed, and returns false then; a copy or cut that fails
    // leaves the clipboard and the cut marks as they were. A paste of nothing usable (no
    // nodes, no text) does nothing at all.
    bool CopyToClipboard();
    bool CutToClipboard();
    bool PasteFromClipboard();
    void ClearCutMarks();
    PVirtualNode CutNode() const { return FCut.Node; }
    // Replaces what runs a drag this tree starts (nullptr restores QDrag::exec); returns the
    // previous runner. Lets tests and tools drive drags where the platform has none.
    using TDragRunner = std::function<void(QDrag& Drag)>;
    static TDragRunner SetDragRunner(TDragRunner Runner);

    const TNodeStore& Store() const { return FStore; }
    TVirtualTreeModel* Model() const { return FModel; }

protected:
    void InitializeNode(PVirtualNode Node);
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                     const QList<int>& Roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void startDrag(Qt::DropActions SupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Nodes handed out in this tree's clipboard or drag data, named by the serial written
    // into that data so a paste or drop can tell it comes from here.
    struct TSourceNodes {
        PVirtualNode Node = nullptr;  // not owned; nullptr when none
        std::uint64_t Serial = 0;
    };
    struct TDropPlace {
        PVirtualNode Parent;
        PVirtualNode Before;
    };
    bool IsFrom(const QMimeData& Data, const TSourceNodes& Source) const;
    void SetCutMarks(PVirtualNode Top, bool Marked);
    void ForgetNodesUnder(PVirtualNode Node);  // before Node's subtree is destroyed
    void WatchClipboard();
    TDropPlace DropPlace(const QPoint& Position);
    Qt::DropAction DropActionFor(QDropEvent* Event, const TDropPlace& Place);
    void ReserveViewRows(std::size_t Rows);

    TNodeStore FStore;            // owned: every node of this tree
    TVirtualTreeModel* FModel;    // owned through QObject parenthood
    int FUpdateCount = 0;
    std::uint64_t FSerial = 0;
    TSourceNodes FCut;
    TSourceNodes FDrag;
    QMetaObject::Connection FClipboardWatch;  // clears the cut marks when the clipboard moves on
    // Set aside while an update bracket is open, freed as it closes; see AddChild.
    std::unique_ptr<std::byte[]> FViewReserve;
    std::size_t FViewReserveRows = 0;
};
