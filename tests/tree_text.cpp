// Helpers shared by the tests.
#include "tree_text.h"

#include "Unit1.h"
#include "platform/dialogs.h"

#include <QtEndian>

// Turns trees into short strings and back, so a test can state a whole tree in one literal. Build
// parses the string form into nodes through Add, and TreeText walks the finished tree in pre-order
// and writes the form again, closed subtrees included. The recorder and limit classes change a
// program-wide setting in their constructor and undo it in their destructor, so their scope sets
// how long it holds.
QString TreeText(TVirtualStringTree& Tree, bool WithChecks)
{
    QString Out;
    const PVirtualNode Root = Tree.RootNode();
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node)) {
        if (Node->Index > 0)
            Out += u',';
        Out += Tree.Text(Node);
        if (WithChecks)
            Out += Node->CheckState == csCheckedNormal ? u"+" : Node->CheckState == csMixedNormal ? u"~" : u"";
        if (Node->FirstChild) {
            Out += u'[';
            continue;
        }
        // Close the brackets of every parent this node is the last descendant of.
        for (PVirtualNode Up = Node; Tree.NodeParent(Up) != Root && !Up->NextSibling; Up = Tree.NodeParent(Up))
            Out += u']';
    }
    return Out;
}

TCaptionTree::TCaptionTree()
{
    SetNodeDataType<TNodeData>();
    TreeOptions.MiscOptions += toCheckSupport;
    OnInitNode = [](TBaseVirtualTree*, PVirtualNode, PVirtualNode Node, TVirtualNodeInitStates&) {
        Node->CheckType = ctTriStateCheckBox;
    };
    OnGetText = [](TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex, TVSTTextType, QString& CellText) {
        CellText = static_cast<PNodeData>(Sender->GetNodeData(Node))->Caption;
    };
    OnNewText = [](TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex, const QString& NewText) {
        static_cast<PNodeData>(Sender->GetNodeData(Node))->Caption = NewText;
    };
}

QString& TCaptionTree::Caption(PVirtualNode Node) { return static_cast<PNodeData>(GetNodeData(Node))->Caption; }

PVirtualNode TCaptionTree::Find(const QString& Caption)
{
    for (PVirtualNode Node = GetFirst(); Node; Node = GetNext(Node))
        if (Text(Node) == Caption)
            return Node;
    return nullptr;
}

QString TCaptionTree::ExpandedText()
{
    // A node open inside a closed parent still counts: closing A while B is open inside it leaves
    // "B".
    QStringList Open;
    for (PVirtualNode Node = GetFirst(); Node; Node = GetNext(Node))
        if (Expanded(Node))
            Open << Text(Node);
    return Open.join(u',');
}

PVirtualNode TCaptionTree::Add(PVirtualNode Parent, const QString& Caption)
{
    const PVirtualNode Node = AddChild(Parent);
    // The parameter hides the method of the same name, hence this->.
    this->Caption(Node) = Caption;
    return Node;
}

std::vector<PVirtualNode> TCaptionTree::Build(const QString& Text)
{
    std::vector<PVirtualNode> Nodes;
    PVirtualNode Parent = nullptr;
    PVirtualNode Last = nullptr;
    QString Caption;
    bool Pending = true;  // a caption (maybe empty) is being read
    const auto Flush = [&] {
        // Nothing is pending after "]", so the comma in "A[B],C" adds no nameless node between A
        // and C.
        if (Pending)
            Nodes.push_back(Last = Add(Parent, Caption));
        Caption.clear();
        Pending = false;
    };
    for (const QChar C : Text) {
        if (C == u'[') {
            Flush();
            Parent = Last;
            Pending = true;
        } else if (C == u']') {
            Flush();
            // The closed parent becomes the last node again, so a "[" straight after would add
            // more children to it.
            Last = Parent;
            Parent = NodeParent(Parent) == RootNode() ? nullptr : NodeParent(Parent);
        } else if (C == u',') {
            Flush();
            Pending = true;
        } else {
            Caption += C;
        }
    }
    // Pending starts true, so without this check an empty string would build one nameless node.
    if (!Text.isEmpty())
        Flush();
    return Nodes;
}

TMessageRecorder::TMessageRecorder()
{
    SetShowMessageHandler([this](const QString& Msg) {
        Messages << Msg;
        if (Then)
            Then(Msg);
    });
}

// The handler holds this, so it must be gone before the recorder is.
TMessageRecorder::~TMessageRecorder() { SetShowMessageHandler(nullptr); }

TNoticeRecorder::TNoticeRecorder()
{
    SetShowNoticeHandler([this](const QString& Msg) { Notices << Msg; });
}

TNoticeRecorder::~TNoticeRecorder() { SetShowNoticeHandler(nullptr); }

TTextLimit::TTextLimit(std::uint64_t Units) : FPrevious(SetOutlineTextLimit(Units)) {}

TTextLimit::~TTextLimit() { SetOutlineTextLimit(FPrevious); }

QByteArray Utf16Bytes(const QString& Text, bool Bom)
{
    QByteArray Bytes;
    if (Bom)
        Bytes.append("\xFF\xFE", 2);
    for (const QChar C : Text) {
        // Surrogate pairs pass through as two units; U+0041 becomes 41 00 on any host.
        const char16_t Unit = qToLittleEndian(C.unicode());
        Bytes.append(reinterpret_cast<const char*>(&Unit), 2);
    }
    return Bytes;
}
