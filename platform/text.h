// Outline text: a file's UTF-16LE bytes decoded into one string, walked line by line.
#pragma once

#include <QString>
#include <QStringView>

class TFileStream;

enum class TEncoding { Unicode };  // UTF-16 little-endian, the one encoding outline files use

// The decoded text of a stream and its lines:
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

    // A string of Part's code units that shares the list's storage instead of owning a copy:
    // a million captions cost no allocation. Part must lie in the line NextLine gave last; it
    // is first moved down over the indentation and line breaks before it, so what stays in
    // memory once the list is gone is the shared parts, packed, and nothing else.
    QString Share(QStringView Part);

private:
    QString FText;
    qsizetype FPos = 0;   // where the next line starts
    qsizetype FEnd = 0;   // where the text ends (a U+0000 found so far, or the end)
    qsizetype FKept = 0;  // where the next shared part goes; everything before it is shared
    int FCredit = 0;      // references taken on FText's storage in advance, not yet handed out

    void ReturnCredit();
};
