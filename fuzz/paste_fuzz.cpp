// Node stream bytes pasted into a tree that already holds nodes, with the tree's invariants
// checked after each paste. A refused paste leaves the tree exactly as it was (structure, captions, checks);
// an accepted one adds exactly the streamed nodes, where asked, with consistent check states.
// Input: byte 0 picks the target node, byte 1 the sibling to insert before, byte 2 whether the
// bytes travel as a node stream or (read as UTF-16) as outline text; the rest is the payload.
#include "fuzz_support.h"

#include "platform/dialogs.h"
#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/nodes/tree_invariants.h"
#include "platform/tree/transfer/node_stream.h"
#include "tests/tree_text.h"

#include <QMimeData>

#include <cstdint>

namespace {

TCaptionTree* Tree;

// The tree every paste starts from: some nesting, one tick, one mixed parent.
std::vector<PVirtualNode> Reset()
{
    Tree->Clear();
    const std::vector<PVirtualNode> Nodes = Tree->Build(QStringLiteral("A[B,C[D[E]]],F[G,H],I"));
    Tree->SetCheckState(Nodes[1], csCheckedNormal);  // B
    Tree->SetCheckState(Nodes[6], csCheckedNormal);  // G
    return Nodes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    StartQtOnce(Argc, Argv);
    Tree = new TCaptionTree;
    SetShowMessageHandler([](const QString&) {});  // bad outline lines are reported, not fatal
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 3)
        return -1;
    const std::vector<PVirtualNode> Nodes = Reset();
    const PVirtualNode Target = Data[0] % (Nodes.size() + 1) == 0 ? nullptr : Nodes[Data[0] % (Nodes.size() + 1) - 1];
    const PVirtualNode Parent = Target ? Target : Tree->RootNode();
    const std::uint32_t Children = Tree->ChildCount(Parent);
    const std::uint32_t BeforeRow = Data[1] % (Children + 1);  // Children: append
    const PVirtualNode Before = BeforeRow < Children ? Tree->Store().ChildAt(Parent, BeforeRow) : nullptr;
    const bool AsText = Data[2] & 1;
    const QByteArray Payload(reinterpret_cast<const char*>(Data + 3), qsizetype(Size - 3));

    QMimeData Mime;
    TStreamedNodes Expected;
    bool Readable = true;
    if (AsText) {
        const QString Text(reinterpret_cast<const QChar*>(Payload.constData()), Payload.size() / 2);
        Mime.setText(Text);
        Expected = ReadOutlineText(Text, [](qsizetype, QStringView) {});
    } else {
        Mime.setData(QString::fromLatin1(NodeStreamMimeType), Payload);
        try {
            Expected = ReadNodeStream(Payload);
        } catch (const ENodeStreamError&) {
            Readable = false;
        }
    }

    const QString Before_ = TreeText(*Tree, true);
    // Nodes that arrive without states (text) start as AddChild's would below the target.
    const TCheckState Unstated = Target && Target->CheckState == csCheckedNormal ? csCheckedNormal : csUncheckedNormal;
    const std::size_t CountBefore = Tree->TotalCount();
    QString Why;
    const bool Accepted = Tree->InsertNodes(Mime, Target, Before, &Why);
    FUZZ_CHECK(!Tree->IsUpdating(), {});
    QString Broken;
    FUZZ_CHECK(TreeInvariantsHold(Tree->Store(), &Broken), Broken);
    if (!Accepted || Expected.empty()) {
        FUZZ_CHECK(!Accepted || !Readable || Expected.empty(), Why);
        FUZZ_CHECK(Accepted || !Why.isEmpty(), {});
        FUZZ_CHECK(TreeText(*Tree, true) == Before_, TreeText(*Tree, true));
        FUZZ_CHECK(Tree->TotalCount() == CountBefore, {});
        return 0;
    }
    FUZZ_CHECK(Readable, QStringLiteral("a damaged stream was accepted"));
    FUZZ_CHECK(Tree->TotalCount() == CountBefore + Expected.size(), {});

    // The pasted nodes, in pre-order from the first new row: captions, depths, leaf checks (a
    // leaf keeps its streamed state, but is never mixed; parents follow their children, which
    // TreeInvariantsHold has seen to).
    PVirtualNode Node = Tree->Store().ChildAt(Parent, BeforeRow);
    const unsigned Base = Target ? Tree->GetNodeLevel(Target) + 1 : 0;
    for (const TStreamedNode& Streamed : Expected) {
        FUZZ_CHECK(Node, QStringLiteral("fewer nodes pasted than streamed"));
        FUZZ_CHECK(Tree->GetNodeLevel(Node) == Base + Streamed.Depth, {});
        FUZZ_CHECK(Tree->Text(Node) == Streamed.Caption, Tree->Text(Node));
        if (Streamed.HasCheck)
            FUZZ_CHECK(Node->CheckType == Streamed.CheckType, {});
        if (!Node->FirstChild) {
            FUZZ_CHECK(Node->CheckState != csMixedNormal, QStringLiteral("a mixed leaf"));
            const TCheckState LeafState = Streamed.CheckState == csMixedNormal ? csUncheckedNormal : Streamed.CheckState;
            FUZZ_CHECK(Node->CheckState == (Streamed.HasCheck ? LeafState : Unstated), {});
        }
        Node = Tree->GetNext(Node);
    }
    return 0;
}
