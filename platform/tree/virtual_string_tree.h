// TVirtualStringTree: a virtual tree view. It owns the nodes and asks the program, through
// its events, what each node shows. Qt paints, scrolls and handles keys; we keep the nodes.
#pragma once

#include "check_tracking.h"
#include "node_store.h"
#include "tree_model.h"
#include "tree_options.h"

#include <QTreeView>

#include <functional>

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

    PVirtualNode FocusedNode() const;  // nullptr when no node has the focus
    PVirtualNode NodeAt(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TVirtualNode* Node) const { return FModel->IndexFromNode(Node); }

    const TNodeStore& Store() const { return FStore; }
    TVirtualTreeModel* Model() const { return FModel; }

protected:
    void InitializeNode(PVirtualNode Node);
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                     const QList<int>& Roles = QList<int>()) override;

private:
    TNodeStore FStore;            // owned: every node of this tree
    TVirtualTreeModel* FModel;    // owned through QObject parenthood
    int FUpdateCount = 0;
};
