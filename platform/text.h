// Outline text: a file's UTF-16LE bytes decoded into one string, walked line by line.
#pragma once

#include "shared_text.h"

#include <QString>
#include <QStringView>

#include <optional>

class TFileStream;

enum class TEncoding { Unicode };  // UTF-16 little-endian, the one encoding outline files use

// Not a list of strings, despite the program's name for it: a cursor over one decoded text
// that hands out its lines in order, and can keep parts of them (Share). The text follows the
// outline rules:
// - FF FE at the start is skipped; a final odd byte is dropped;
// - the text ends at the first U+0000;
// - a line ends at CR, LF or CR LF; a break at the very end adds no empty line.
class TStringList {
public:
    ~TStringList();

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

private:
    QString FText;
    std::optional<TSharedText> FShared;  // over FText; declared after it, so it goes first
    qsizetype FPos = 0;   // where the next line starts
    qsizetype FEnd = 0;   // where the text ends (a U+0000 found so far, or the end)
    qsizetype FKept = 0;  // where the next shared part goes; everything before it is shared
};
