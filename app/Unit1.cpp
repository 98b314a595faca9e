// The main window: settings, tree handlers, and the outline loader.
#include "Unit1.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/read_progress.h"
#include "platform/text.h"

#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QtEndian>

#include <limits>
#include <memory>
#include <new>
#include <vector>

TForm1* Form1 = nullptr;

TForm1::TForm1() : vst1(new TVirtualStringTree(this))
{
    setWindowTitle(QStringLiteral("Form1"));
    SetClientSize(567, 403);
    QFont FormFont(QStringLiteral("Tahoma"));  // the system's fallback stands in where it is missing
    FormFont.setPixelSize(11);
    setFont(FormFont);

    // No layout: the tree keeps its place and size when the window is resized.
    vst1->setGeometry(8, 8, 225, 387);
    vst1->SetNodeDataType<TNodeData>();
    // Lambdas, not std::bind: the handler's body is inlined into the call a load makes for
    // every line (OnInitNode).
    vst1->OnInitNode = [this](auto&&... Args) { vst1InitNode(Args...); };
    vst1->OnGetText = [this](auto&&... Args) { vst1GetText(Args...); };
    vst1->OnNewText = [this](auto&&... Args) { vst1NewText(Args...); };
    vst1->OnSaveNode = [this](auto&&... Args) { vst1SaveNode(Args...); };
    OnCreate = [this](auto&&... Args) { FormCreate(Args...); };
}

void TForm1::vst1InitNode(TBaseVirtualTree*, PVirtualNode, PVirtualNode Node, TVirtualNodeInitStates&)
{
    Node->CheckType = ctTriStateCheckBox;
}

void TForm1::vst1GetText(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex, TVSTTextType,
                         QString& CellText)
{
    if (const auto aData = static_cast<PNodeData>(Sender->GetNodeData(Node)))
        CellText = aData->Caption;
}

void TForm1::vst1NewText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, const QString& NewText)
{
    if (const auto aData = static_cast<PNodeData>(vst1->GetNodeData(Node)))
        aData->Caption = NewText;
}

// The node record: the caption's length in UTF-16 code units (signed 32-bit), then the units,
// all little-endian. Without a node there is nothing to write; a caption too long for the
// length is refused (Exception), not wrapped.
void TForm1::vst1SaveNode(TBaseVirtualTree*, PVirtualNode Node, TStream& Stream)
{
    const auto aData = static_cast<PNodeData>(vst1->GetNodeData(Node));
    if (!aData)
        return;
    if (aData->Caption.size() > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("a caption is too long for its node record"));
    const qint32 Len = qToLittleEndian(qint32(aData->Caption.size()));
    Stream.Write(&Len, sizeof Len);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        Stream.Write(aData->Caption.constData(), 2 * std::size_t(aData->Caption.size()));
    } else {
        for (const QChar C : aData->Caption) {
            const char16_t Unit = qToLittleEndian(C.unicode());
            Stream.Write(&Unit, sizeof Unit);
        }
    }
}

void TForm1::FormCreate(QObject*)
{
    vst1->TreeOptions.MiscOptions += toCheckSupport;
    // A current folder that has been removed has no path, and no list.txt: the empty path must
    // not turn into the root's.
    const QString CurrentDir = GetCurrentDir();
    if (CurrentDir.isEmpty()) {
        vst1->SetEmptyText(QStringLiteral("No list.txt: the current folder no longer exists.\nPaste or drop an outline here."));
        return;
    }
    const QString FileName = PathInCurrentDir(QStringLiteral("list.txt"));
    // An empty tree says where it looked, and what to do, until nodes arrive (set before the
    // load, which may fail).
    if (FileExists(FileName)) {
        vst1->SetEmptyText(QStringLiteral("No outline in %1\nWrite one into that file, or paste or drop one here.")
                               .arg(FileName));
        LoadTreeFromFile(FileName, vst1);
    } else {
        vst1->SetEmptyText(QStringLiteral("No list.txt in %1\nPut an outline there, or paste or drop one here.").arg(CurrentDir));
    }
}

void TForm1::LoadTreeFromFile(const QString& FileName, TVirtualStringTree* VTree)
{
    // Steps over a line's indentation: every leading TAB or SPACE is one level.
    const auto GetBufStart = [](const QChar* Buffer, const QChar* End, qsizetype& Level) {
        Level = 0;
        while (Buffer != End && (*Buffer == u'\t' || *Buffer == u' ')) {
            ++Buffer;
            ++Level;
        }
        return Buffer;
    };

    if (!FileExists(FileName))
        return;
    auto Stream = std::make_unique<TFileStream>(FileName);
    auto List = std::make_unique<TStringList>();
    const qint64 FileSize = Stream->Size();
    qint64 Lines = 0;
    qint64 BytesUsed = 0;
    bool Stopped = false;
    bool OutOfMemory = false;
    qint64 LinesDone = 0;  // read and placed or reported
    {
        // A long read shows how far it has got, and may be stopped: the tree then keeps the
        // lines read so far, as if the file ended there. The window is gone before the user
        // is told so.
        TReadProgress Progress(FileName, FileSize);
        List->OnRead = [&](qint64 BytesRead) {
            Stopped = !Progress.Update(BytesRead, Lines);
            return !Stopped;
        };
        VTree->BeginUpdate();
        const auto Finally = qScopeGuard([&] {
            List.reset();
            Stream.reset();
            VTree->EndUpdate();
        });

        VTree->Clear();
        // Memory running out ends the load like Stop: every node placed is whole (a node is
        // added all or nothing, and nothing after it allocates), and the user is told how far
        // it got rather than only that memory ran out.
        try {
            List->LoadFromStream(*Stream);
            PVirtualNode ANode = nullptr;
            // ANode and its ancestors, one a level from the top, in Path[0 .. Depth): a line's
            // parent is the node above its level, and a line placed at a level ends the path
            // there. Path only grows: what lies past Depth is never read.
            std::vector<PVirtualNode> Path;
            qsizetype Depth = 0;
            QStringView Line;
            while (List->NextLine(Line)) {
                ++Lines;
                qsizetype ALevel;
                const QStringView CurrStr(GetBufStart(Line.begin(), Line.end(), ALevel), Line.end());
                if (!ANode) {
                    ALevel = 0;  // the first line is top-level, whatever its indentation
                } else if (ALevel > Depth) {
                    // Two or more levels deeper than ANode. The load now waits for the user:
                    // the progress window comes up beside the box, counting this line, and its
                    // Stop ends the load at once.
                    Progress.ShowNow(List->BytesUsed(), Lines);
                    ShowMessage(QStringLiteral("格式错误(error):").append(CurrStr));
                    LinesDone = Lines;
                    if (Progress.StopAsked()) {
                        Stopped = true;
                        break;
                    }
                    continue;
                }
                // Every line is placed relative to the last accepted one, never the line before:
                // as ANode's sibling, its child, or the sibling of its ancestor at ALevel.
                const PVirtualNode Parent = ALevel > 0 ? Path[ALevel - 1] : nullptr;
                if (ALevel == qsizetype(Path.size()))
                    Path.emplace_back();  // before the node is made: a node is placed whole or not at all
                ANode = Path[ALevel] = VTree->AddChild(Parent);
                Depth = ALevel + 1;
                const auto aData = static_cast<PNodeData>(VTree->GetNodeData(ANode));
                // A new node's data is value-initialised, so its caption is an empty string
                // with nothing to release: the shared caption is made in its place rather than
                // made aside and swapped in (a dozen instructions a line).
                ::new (&aData->Caption) QString(List->Share(CurrStr));
                LinesDone = Lines;
            }
        } catch (const std::bad_alloc&) {
            OutOfMemory = true;
            Lines = LinesDone;  // not the line it failed on
        }
        BytesUsed = List->BytesUsed();
    }
    const auto LinesRead = [&Lines] {
        return Lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(QLocale().toString(Lines));
    };
    // Rounded down, so a part is never told as the whole; a few lines of a big file are not
    // told as none of it.
    const qint64 Percent = FileSize > 0 ? BytesUsed * 100 / FileSize : 100;
    const QString PartOfFile = Percent == 0 && BytesUsed > 0 ? QStringLiteral("under 1%") : QStringLiteral("%1%").arg(Percent);
    if (OutOfMemory && Lines == 0)
        ShowMessage(QStringLiteral("There is not enough memory to load %1.").arg(QDir::toNativeSeparators(FileName)));
    else if (OutOfMemory)
        ShowMessage(QStringLiteral("There is not enough memory to load all of %1: loading ended after %2 (%3 of the "
                                   "file), and the tree holds what was read.")
                        .arg(QDir::toNativeSeparators(FileName), LinesRead(), PartOfFile));
    else if (Stopped)
        ShowMessage(QStringLiteral("Loading was stopped after %1 (%2 of the file): the tree holds what was read.")
                        .arg(LinesRead(), PartOfFile));
}
