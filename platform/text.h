// Outline text: a file's UTF-16LE bytes decoded into one string, walked line by line.
#pragma once

#include "shared_text.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <optional>

class TFileStream;

enum class TEncoding { Unicode };  // UTF-16 little-endian, the one encoding outline files use

// Not a list of strings, despite the program's name for it: a cursor over one decoded text
// that hands out its lines in order, and can keep parts of them (Share). A stream's text is
// read a block at a time as the lines are asked for, so a reader can follow a long read (OnRead)
// and end it early. The text follows the outline rules:
// - FF FE at the start is skipped; a final odd byte is dropped;
// - the text ends at the first U+0000;
// - a line ends at CR, LF or CR LF; a break at the very end adds no empty line.
class TStringList {
public:
    ~TStringList();

    // How much each read from a stream asks for: small enough that the lines are split while
    // the block is still in the cache, large enough that the calls cost nothing.
    static constexpr qint64 BlockBytes = qint64(1) << 20;

    // Reads the first block; the rest follows as NextLine needs it, so Stream must stay open
    // until the last line has been read (or this is gone).
    void LoadFromStream(TFileStream& Stream, TEncoding Encoding);
    // The same rules for text already decoded, except that a leading U+FEFF is text: only a
    // stream's bytes FF FE are a byte-order mark.
    void SetText(QString Text);

    // The next line, in order; false after the last. The view stays valid until the next call.
    bool NextLine(QStringView& Line);

    // A string of Part's code units that shares the text's storage instead of owning a copy
    // (see TSharedText): a million captions cost no allocation. Part must lie in the line
    // NextLine gave last; it is first moved down over the indentation and line breaks before
    // it, so what stays in memory once the cursor is gone is the shared parts, packed.
    QString Share(QStringView Part);

    // The bytes of text the lines so far took up, with their breaks (and a byte-order mark).
    qint64 BytesUsed() const { return 2 * qint64(std::min(FPos, FEnd)); }

    // Called after each block read from a stream, with the bytes read so far. Returning false
    // ends the text before the line that is being read, as if the file ended there.
    std::function<bool(qint64 BytesRead)> OnRead;

private:
    bool ReadBlock();  // false when nothing more came (the end, or OnRead said stop)


    QString FText;
    std::optional<TSharedText> FShared;  // over FText; declared after it, so it goes first
    qsizetype FPos = 0;   // where the next line starts
    qsizetype FEnd = 0;   // where the text read so far ends (a U+0000 found so far, or the end)
    qsizetype FKept = 0;  // where the next shared part goes; everything before it is shared
    TFileStream* FStream = nullptr;  // not owned: where more text comes from, until its end
    qint64 FBytesRead = 0;           // from FStream, into FText
    qint64 FBytesWanted = 0;         // the file's size when the read began: FText has room for it
};
