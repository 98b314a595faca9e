// Outline bytes into the main window's tree. The loader must never crash, must account for
// every line (a node or a message), and must build exactly the tree that a second, plain
// reading of the outline rules below builds.
#include "fuzz_support.h"

#include "Unit1.h"
#include "platform/dialogs.h"
#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/nodes/tree_invariants.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Whether Data is valid UTF-8: no stray continuation, overlong form, surrogate or code past
// U+10FFFF, and no character cut off at the end.
bool ValidUtf8(const std::uint8_t* Data, std::size_t Size)
{
    for (std::size_t i = 0; i < Size;) {
        const std::uint8_t Lead = Data[i];
        const std::size_t Length = Lead < 0x80 ? 1 : Lead >= 0xC2 && Lead < 0xE0 ? 2 : Lead >= 0xE0 && Lead < 0xF0 ? 3 : Lead >= 0xF0 && Lead < 0xF5 ? 4 : 0;
        if (Length == 0 || i + Length > Size)
            return false;
        char32_t Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
        for (std::size_t k = 1; k < Length; ++k) {
            if ((Data[i + k] & 0xC0) != 0x80)
                return false;
            Code = Code << 6 | (Data[i + k] & 0x3F);
        }
        const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Code < Least[Length] || (Code >= 0xD800 && Code < 0xE000) || Code > 0x10FFFF)
            return false;
        i += Length;
    }
    return true;
}

TExpected ReadOutline(const std::uint8_t* Data, std::size_t Size)
{
    // The encoding: a byte-order mark, else UTF-8 when the first megabyte holds no NUL and is
    // valid UTF-8 (a character cut off at its end aside), else UTF-16LE.
    const std::size_t Head = std::min<std::size_t>(Size, 1 << 20);
    const bool Marked8 = Size >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF;
    const bool Marked16 = Size >= 2 && ((Data[0] == 0xFF && Data[1] == 0xFE) || (Data[0] == 0xFE && Data[1] == 0xFF));
    bool Utf8 = Marked8;
    if (!Marked8 && !Marked16 && Head > 0 && !std::memchr(Data, 0, Head)) {
        std::size_t Checked = Head;
        for (std::size_t Back = 1; Head < Size && Back <= 3 && Back <= Head; ++Back)
            if ((Data[Head - Back] & 0xC0) == 0xC0) {  // a lead byte whose character may go on
                Checked = Head - Back;
                break;
            }
        Utf8 = ValidUtf8(Data, Checked);
    }
    std::u16string Text;
    if (Utf8) {
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString Decoded = Decoder.decode(QByteArrayView(reinterpret_cast<const char*>(Data), qsizetype(Size)));
        Text.assign(reinterpret_cast<const char16_t*>(Decoded.utf16()), std::size_t(Decoded.size()));
    } else {
        const bool BigEndian = Size >= 2 && Data[0] == 0xFE && Data[1] == 0xFF;
        for (std::size_t i = 0; i + 1 < Size; i += 2)
            Text.push_back(BigEndian ? char16_t(Data[i] << 8 | Data[i + 1]) : char16_t(Data[i] | Data[i + 1] << 8));
    }
    if (Marked8 || Marked16)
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
