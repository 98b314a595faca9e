// Outline bytes into the main window's tree. The loader must never crash, must account for
// every line (a node or a message), and must build exactly the tree that a second, plain
// reading of the outline rules below builds.
#include "fuzz_support.h"

#include "Unit1.h"
#include "platform/dialogs.h"
#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/nodes/tree_invariants.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The plain reading: decode, split, place. No shared code with the loader, no cleverness.
struct TExpected {
    std::vector<std::pair<std::size_t, std::u16string>> Nodes;  // pre-order: level, caption
    std::vector<std::u16string> Messages;
    std::size_t Lines = 0;
};

TExpected ReadOutline(const std::uint8_t* Data, std::size_t Size)
{
    std::u16string Text;
    for (std::size_t i = 0; i + 1 < Size; i += 2)
        Text.push_back(char16_t(Data[i] | Data[i + 1] << 8));
    if (Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE)
        Text.erase(0, 1);
    if (const std::size_t Nul = Text.find(u'\0'); Nul != std::u16string::npos)
        Text.resize(Nul);

    std::vector<std::u16string> Lines;
    std::u16string Line;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'\r' || Text[i] == u'\n') {
            Lines.push_back(Line);
            Line.clear();
            if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
        } else {
            Line.push_back(Text[i]);
        }
    }
    if (!Line.empty())
        Lines.push_back(Line);

    TExpected Out;
    Out.Lines = Lines.size();
    std::size_t LastLevel = 0;
    for (const std::u16string& L : Lines) {
        std::size_t Level = 0;
        while (Level < L.size() && (L[Level] == u'\t' || L[Level] == u' '))
            ++Level;
        const std::u16string Caption = L.substr(Level);
        if (Out.Nodes.empty())
            Level = 0;
        else if (Level > LastLevel + 1) {
            Out.Messages.push_back(u"格式错误(error):" + Caption);
            continue;
        }
        Out.Nodes.emplace_back(Level, Caption);
        LastLevel = Level;
    }
    return Out;
}

// A file that lives in memory: its /proc path is a regular file for stat and open.
class TMemoryFile {
public:
    TMemoryFile() : FHandle(::memfd_create("list.txt", MFD_CLOEXEC)) {}
    QString Write(const std::uint8_t* Data, std::size_t Size)
    {
        FUZZ_CHECK(FHandle >= 0, QStringLiteral("memfd_create"));
        FUZZ_CHECK(::ftruncate(FHandle, 0) == 0, QStringLiteral("ftruncate"));
        FUZZ_CHECK(::pwrite(FHandle, Data, Size, 0) == ssize_t(Size), QStringLiteral("pwrite"));
        return QStringLiteral("/proc/self/fd/%1").arg(FHandle);
    }

private:
    int FHandle;
};

// Code units as they are: QString::fromStdU16String would drop a leading U+FEFF.
QString Units(const std::u16string& Text) { return QString(reinterpret_cast<const QChar*>(Text.data()), qsizetype(Text.size())); }

TForm1* Form;
TMemoryFile* File;
QStringList Messages;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    StartQtOnce(Argc, Argv);
    Form = new TForm1;
    Form->FormCreate(Form);  // check boxes on, as at start-up; there is no list.txt here
    File = new TMemoryFile;
    SetShowMessageHandler([](const QString& Msg) { Messages << Msg; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const TExpected Expected = ReadOutline(Data, Size);
    Messages.clear();
    TVirtualStringTree& Tree = *Form->vst1;
    Form->LoadTreeFromFile(File->Write(Data, Size), &Tree);

    FUZZ_CHECK(!Tree.IsUpdating(), {});
    FUZZ_CHECK(Tree.TotalCount() + std::size_t(Messages.size()) == Expected.Lines,
               QStringLiteral("%1 nodes, %2 messages, %3 lines").arg(Tree.TotalCount()).arg(Messages.size()).arg(Expected.Lines));
    FUZZ_CHECK(Tree.TotalCount() == Expected.Nodes.size(), {});
    FUZZ_CHECK(Messages.size() == qsizetype(Expected.Messages.size()), {});
    for (qsizetype i = 0; i < Messages.size(); ++i)
        FUZZ_CHECK(Messages[i] == Units(Expected.Messages[std::size_t(i)]), Messages[i]);

    std::size_t At = 0;
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node), ++At) {
        std::size_t Depth = 0;  // from the links, not from the stored level
        for (PVirtualNode Up = Tree.NodeParent(Node); Up != Tree.RootNode(); Up = Tree.NodeParent(Up))
            ++Depth;
        const auto& [Level, Caption] = Expected.Nodes[At];
        FUZZ_CHECK(Depth == Level, QStringLiteral("node %1: depth %2, expected %3").arg(At).arg(Depth).arg(Level));
        FUZZ_CHECK(Tree.GetNodeLevel(Node) == Depth, QStringLiteral("node %1").arg(At));
        FUZZ_CHECK(Tree.Text(Node) == Units(Caption),
                   QStringLiteral("node %1: \"%2\", expected \"%3\"").arg(At).arg(Tree.Text(Node), Units(Caption)));
        FUZZ_CHECK(Node->CheckType == ctTriStateCheckBox && Node->CheckState == csUncheckedNormal, {});
    }
    QString Why;
    FUZZ_CHECK(TreeInvariantsHold(Tree.Store(), &Why), Why);
    std::size_t TopLevel = 0;
    for (const auto& Node : Expected.Nodes)
        TopLevel += Node.first == 0;
    FUZZ_CHECK(std::size_t(Tree.VisibleCount()) == TopLevel, {});
    return 0;
}
