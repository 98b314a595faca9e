// Outline text and files for a paste or drop.
#include "platform/tree/transfer/outline_import.h"

#include "platform/files.h"
#include "platform/read_progress.h"
#include "platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <new>

namespace {

constexpr qint64 BlockBytes = qint64(1) << 20;  // read a block, then see to the window
constexpr qsizetype CaptionShown = 60;          // of a bad line, in the report

QString Shortened(QStringView Caption)
{
    return Caption.size() <= CaptionShown ? Caption.toString() : Caption.left(CaptionShown - 1).toString() + u'…';
}

QString Utf16Text(QByteArrayView Bytes, bool BigEndian)
{
    QString Text(Bytes.size() / 2, Qt::Uninitialized);  // an odd last byte stays out
    if (BigEndian)
        qFromBigEndian<char16_t>(Bytes.data(), Text.size(), Text.data());
    else
        qFromLittleEndian<char16_t>(Bytes.data(), Text.size(), Text.data());
    return Text;
}

// The whole file at Path, a block at a time so the window can follow and stop it. Throws
// Exception with the reason a user is told (naming the file), or EReadStopped.
QByteArray ReadWholeFile(const QString& Path, TReadProgress& Progress)
{
    const QString Shown = QDir::toNativeSeparators(Path);
    const QFileInfo Info(Path);
    if (!Info.exists())
        throw Exception(QStringLiteral("there is no file %1").arg(Shown));
    if (Info.isDir())
        throw Exception(QStringLiteral("%1 is a folder").arg(Shown));
    TFileStream Stream(Path);  // its errors name the file and the system's reason
    const qint64 Size = Stream.Size();
    QByteArray Bytes;
    try {
        Bytes.resize(Size);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("%1 is too big for the memory left (%2)")
                            .arg(Shown, QLocale().formattedDataSize(Size)));
    }
    Progress.SetStage(QStringLiteral("Reading %1"), Path, 2 * Size);
    qint64 Read = 0;
    while (Read < Size) {
        const qint64 Got = Stream.Read(Bytes.data() + Read, std::min(BlockBytes, Size - Read));
        if (Got == 0)
            break;  // the file shrank meanwhile: what was there
        Read += Got;
        if (!Progress.Update(Read, 0))
            throw EReadStopped();
    }
    Bytes.truncate(Read);
    return Bytes;
}

// Text read as an outline, filling the stage's bar from From by Span; bad lines go to Report
// under Source.
TStreamedNodes ReadText(QString Text, const QString& Source, TReadProgress& Progress, qint64 From, qint64 Span,
                        TInsertReport& Report)
{
    const qsizetype Units = std::max<qsizetype>(Text.size(), 1);
    TStreamedNodes Nodes = ReadOutlineText(
        std::move(Text), [&](qsizetype LineNumber, QStringView Caption) { Report.AddBadLine(Source, LineNumber, Caption); },
        [&](qsizetype UnitsRead, qsizetype Lines) {
            return Progress.Update(From + Span * UnitsRead / Units, Lines);
        });
    if (Progress.StopAsked())
        throw EReadStopped();
    return Nodes;
}

// The path a file: URL names on this machine, or empty when it names another machine's file.
// A URL may name this machine as its host ("localhost", or its name, as some file managers
// write it), which Qt's toLocalFile turns into a network path: on Windows a share of that
// name, elsewhere a path that resolves under the root to some other file, or none. Hosts
// other than this one are shares on Windows only.
QString LocalPath(const QUrl& Url)
{
    const QString Host = Url.host();
    if (Host.isEmpty())
        return Url.toLocalFile();
    if (Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        Host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0) {
        QUrl Here = Url;
        Here.setHost(QString());
        return Here.toLocalFile();
    }
#ifdef Q_OS_WIN
    return Url.toLocalFile();
#else
    return {};
#endif
}

}  // namespace

void TInsertReport::AddBadLine(const QString& Source, qsizetype LineNumber, QStringView Caption)
{
    ++FBadLines;
    if (FFirstBadLines.size() < LinesShown) {
        const QString Where = Source.isEmpty() ? QStringLiteral("line %1").arg(LineNumber)
                                               : QStringLiteral("%1, line %2").arg(Source).arg(LineNumber);
        FFirstBadLines << QStringLiteral("%1: %2").arg(Where, Shortened(Caption));
    }
}

QString TInsertReport::Text() const
{
    QStringList Parts;
    if (!FRefusals.isEmpty())
        Parts << QStringLiteral("Left out, as they cannot be read:\n%1").arg(FRefusals.join(u'\n'));
    if (FBadLines > 0) {
        QString Lines = FBadLines == 1
                            ? QStringLiteral("1 line was left out, as it goes two or more levels deeper than the line taken before it:")
                            : QStringLiteral("%1 lines were left out, as each goes two or more levels deeper than the line taken before it:")
                                  .arg(QLocale().toString(FBadLines));
        Lines += u'\n' + FFirstBadLines.join(u'\n');
        if (FBadLines > FFirstBadLines.size())
            Lines += QStringLiteral("\nand %1 more").arg(QLocale().toString(FBadLines - FFirstBadLines.size()));
        Parts << Lines;
    }
    return Parts.join(QStringLiteral("\n\n"));
}

bool HoldsFiles(const QMimeData& Data)
{
    if (!Data.hasUrls())
        return false;
    const QList<QUrl> Urls = Data.urls();
    return std::any_of(Urls.begin(), Urls.end(), [](const QUrl& Url) { return Url.scheme() == QLatin1String("file"); });
}

QString DecodeOutlineBytes(QByteArrayView Bytes)
{
    // Decided as list.txt is, by its first block, so a file reads alike either way.
    const qsizetype Head = std::min<qsizetype>(Bytes.size(), TStringList::BlockBytes);
    switch (OutlineEncoding(Bytes.first(Head), Head == Bytes.size())) {
    case TEncoding::UTF8:
        return QStringDecoder(QStringDecoder::Utf8).decode(Bytes);  // skips a byte-order mark; errors as U+FFFD
    case TEncoding::BigEndianUnicode:
        return Utf16Text(Bytes.sliced(2), true);  // only a byte-order mark makes it big-endian
    case TEncoding::Unicode:
        break;
    }
    return Utf16Text(Bytes.startsWith("\xFF\xFE") ? Bytes.sliced(2) : Bytes, false);
}

TStreamedNodes ReadPastedText(QString Text, TReadProgress& Progress, TInsertReport& Report)
{
    const qint64 Units = Text.size();
    Progress.SetStage(QStringLiteral("Reading the text"), {}, Units);
    return ReadText(std::move(Text), {}, Progress, 0, Units, Report);
}

TStreamedNodes ReadOutlineFiles(const QList<QUrl>& Urls, TReadProgress& Progress, TInsertReport& Report)
{
    TStreamedNodes All;
    for (const QUrl& Url : Urls) {
        QString Path;  // empty until known: a URL that names no local file is told as it reads
        try {
            if (Url.isLocalFile())
                Path = LocalPath(Url);
            if (Path.isEmpty())
                throw Exception(QStringLiteral("%1 is not a local file").arg(Url.toDisplayString()));
            QString Text;
            qint64 Half;
            {
                const QByteArray Bytes = ReadWholeFile(Path, Progress);
                Half = std::max<qint64>(Bytes.size(), 1);
                Text = DecodeOutlineBytes(Bytes);
            }
            TStreamedNodes Nodes = ReadText(std::move(Text), QFileInfo(Path).fileName(), Progress, Half, Half, Report);
            // insert grows the vector geometrically, so many files cost no more than one.
            All.insert(All.end(), std::make_move_iterator(Nodes.begin()), std::make_move_iterator(Nodes.end()));
        } catch (const EReadStopped&) {
            throw;
        } catch (const Exception& E) {
            Report.AddRefusal(E.Message());
        } catch (const std::bad_alloc&) {
            Report.AddRefusal(QStringLiteral("%1 is too big for the memory left")
                                  .arg(Path.isEmpty() ? Url.toDisplayString() : QDir::toNativeSeparators(Path)));
        }
    }
    return All;
}
