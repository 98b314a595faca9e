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
    void LoadFromStream(TFileStream& Stream, TEncoding Encoding);
    void SetText(QString Text);  // the same rules, for text already in memory

    // The next line, in order; false after the last. The view stays valid while the list lives.
    bool NextLine(QStringView& Line);

    // A string of Part's code units (Part must lie in this list's text) that shares the list's
    // storage instead of copying it: a million captions cost no allocation.
    QString Share(QStringView Part) const;

private:
    QString FText;
    qsizetype FPos = 0;  // where the next line starts
    qsizetype FEnd = 0;  // where the text ends (first U+0000, or the end)
};
