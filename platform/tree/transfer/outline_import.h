// Outlines that come as text or as files (a file manager's copy or drag): read into nodes by
// the outline rules, with a progress window and Stop when it takes a while, and one report of
// what was left out.
#pragma once

#include "platform/tree/transfer/node_stream.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;
class TReadProgress;

// The user stopped a read in its progress window: nothing of it is to be used.
class EReadStopped : public Exception {
public:
    EReadStopped() : Exception(QStringLiteral("stopped")) {}
};

// What a paste or drop left out: bad lines (counted, the first few kept) and files that could
// not be read.
class TInsertReport {
public:
    // Source names the file a line comes from; empty for pasted text.
    void AddBadLine(const QString& Source, qsizetype LineNumber, QStringView Caption);
    void AddRefusal(const QString& Reason) { FRefusals << Reason; }

    const QStringList& Refusals() const { return FRefusals; }
    qsizetype BadLines() const { return FBadLines; }
    // The message for one box, or empty when nothing was left out.
    QString Text() const;

    static constexpr qsizetype LinesShown = 5;

private:
    QStringList FRefusals;
    qsizetype FBadLines = 0;
    QStringList FFirstBadLines;  // "line 12: caption", at most LinesShown
};

// Whether Data names files (text/uri-list with at least one file: URL): then they are what is
// pasted, not the list's text.
bool HoldsFiles(const QMimeData& Data);

// An outline file's bytes as text, in the encoding OutlineEncoding finds from its first block
// (as list.txt is read); a byte-order mark is dropped, and a UTF-16 text's odd last byte.
QString DecodeOutlineBytes(QByteArrayView Bytes);

// Pasted text read as an outline; bad lines go to Report. Throws EReadStopped when the user
// stops it in Progress.
TStreamedNodes ReadPastedText(QString Text, TReadProgress& Progress, TInsertReport& Report);

// Every file: URL of Urls, in order, read as an outline file, their nodes one after the other.
// A URL that is not a local file, a missing file, a folder, a file that cannot be opened or
// read, or one too big for the memory left gives nothing, and its reason (naming it) goes to
// Report. Throws EReadStopped when the user stops it in Progress.
TStreamedNodes ReadOutlineFiles(const QList<QUrl>& Urls, TReadProgress& Progress, TInsertReport& Report);
