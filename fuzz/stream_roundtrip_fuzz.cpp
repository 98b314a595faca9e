// A random tree written as a node stream and read back must be the same tree: structure,
// captions, check types and states. Its outline text must read back the same too, wherever
// the captions can be written as outline lines.
// Input: a little program that builds the tree (see Build), then the node to write.
#include "fuzz_support.h"

#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/nodes/tree_invariants.h"
#include "platform/tree/transfer/node_stream.h"
#include "tests/tree_text.h"

#include <cstdint>

namespace {

TCaptionTree* Tree;

// Each step takes one byte: its low two bits say where the next node goes (child of the last,
// its sibling, or up a few levels), the next bits how long its caption is (code units taken
// raw from the following bytes, so any UTF-16 garbage), and bit 7 whether to tick it.
void Build(const std::uint8_t*& Data, const std::uint8_t* End)
{
    PVirtualNode Last = nullptr;
    while (Data < End && Tree->TotalCount() < 2000) {
        const std::uint8_t Op = *Data++;
        PVirtualNode Parent = Last ? Tree->NodeParent(Last) : nullptr;
        if (Last && (Op & 3) == 0)
            Parent = Last;
        for (int Up = (Op & 3) == 2 ? (Op >> 2 & 3) + 1 : 0; Up > 0 && Parent && Parent != Tree->RootNode(); --Up)
            Parent = Tree->NodeParent(Parent);
        if (Parent == Tree->RootNode())
            Parent = nullptr;
        QString Caption;
        for (int i = Op >> 4 & 7; i > 0 && End - Data >= 2; --i, Data += 2)
            Caption += QChar(char16_t(Data[0] | Data[1] << 8));
        Last = Tree->Add(Parent, Caption);
        if (Op & 0x80)
            Tree->SetCheckState(Last, (Op & 1) ? csCheckedNormal : csUncheckedNormal);
        if ((Op & 3) == 3 && Data < End && (*Data & 0xF0) == 0xF0)
            Last->CheckType = ctNone;  // now and then a node without a box
    }
}

bool WritableAsLine(const QString& Caption)
{
    if (!Caption.isEmpty() && (Caption.front() == u'\t' || Caption.front() == u' '))
        return false;
    return !Caption.contains(u'\r') && !Caption.contains(u'\n') && !Caption.contains(QChar(0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    StartQtOnce(Argc, Argv);
    Tree = new TCaptionTree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 2)
        return -1;
    const std::uint8_t Pick = Data[0];
    const std::uint8_t* At = Data + 1;
    Tree->Clear();
    Build(At, Data + Size);
    if (!Tree->TotalCount())
        return 0;
    QString Why;
    FUZZ_CHECK(TreeInvariantsHold(Tree->Store(), &Why), Why);
    PVirtualNode Top = Tree->GetFirst();
    for (int i = Pick; i > 0 && Tree->GetNext(Top); --i)
        Top = Tree->GetNext(Top);

    const TStreamedNodes Read = ReadNodeStream(Tree->SaveNodes(Top));
    bool TextFits = true;
    std::size_t At_ = 0;
    for (PVirtualNode Node = Top; Node; Node = Tree->Store().NextInSubtree(Node, Top), ++At_) {
        FUZZ_CHECK(At_ < Read.size(), QStringLiteral("the stream lost nodes"));
        const TStreamedNode& Back = Read[At_];
        FUZZ_CHECK(Back.Depth == Tree->GetNodeLevel(Node) - Tree->GetNodeLevel(Top), QStringLiteral("node %1").arg(At_));
        FUZZ_CHECK(Back.Caption == Tree->Text(Node), QStringLiteral("node %1").arg(At_));
        FUZZ_CHECK(Back.HasCheck && Back.CheckType == Node->CheckType && Back.CheckState == Node->CheckState,
                   QStringLiteral("node %1").arg(At_));
        TextFits = TextFits && WritableAsLine(Back.Caption);
    }
    FUZZ_CHECK(At_ == Read.size(), QStringLiteral("the stream gained nodes"));

    // Pasted into an empty tree it is the same tree again.
    TCaptionTree Copy;
    FUZZ_CHECK(Copy.InsertStreamedNodes(Read, nullptr), {});
    FUZZ_CHECK(Copy.SaveNodes(Copy.GetFirst()) == Tree->SaveNodes(Top), {});
    FUZZ_CHECK(TreeInvariantsHold(Copy.Store(), &Why), Why);

    if (TextFits) {
        const TStreamedNodes FromText = ReadOutlineText(WriteOutlineText(Read), [](qsizetype, QStringView Line) {
            FuzzFail("written text has a bad line", Line.toString());
        });
        FUZZ_CHECK(FromText.size() == Read.size(), {});
        for (std::size_t i = 0; i < Read.size(); ++i)
            FUZZ_CHECK(FromText[i].Depth == Read[i].Depth && FromText[i].Caption == Read[i].Caption, QStringLiteral("line %1").arg(i));
    }
    return 0;
}
