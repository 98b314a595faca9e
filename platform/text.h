// Outline text: a file's bytes decoded into one string, walked line by line.
#pragma once

#include "shared_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TFileStream;

enum class TEncoding {
    Unicode,           // UTF-16 little-endian: what the program's own outline files are in
    BigEndianUnicode,  // UTF-16 big-endian
    UTF8,
};

// The encoding of an outline file that starts with Head (its first bytes, or all of them when
// HeadIsWhole): a byte-order mark decides (FF FE, FE FF, EF BB BF); without one, bytes that
// hold no NUL and are valid UTF-8 (a character cut off at Head's end aside, unless HeadIsWhole)
// are UTF-8, since UTF-16 text with a line break or a Latin letter has NUL bytes; anything else
// is UTF-16 little-endian.
TEncoding OutlineEncoding(QByteArrayView Head, bool HeadIsWhole);

// Not a list of strings, despite the program's name for it: a cursor over one decoded text
// that hands out its lines in order, and can keep parts of them (Share). A stream's text is
// read a block at a time as the lines are asked for, so a reader can follow a long read (OnRead)
// and end it early. The text follows the outline rules:
// - its encoding is found from its first block (OutlineEncoding); a byte-order mark is skipped,
//   a UTF-16 text's final odd byte dropped, and a UTF-8 text's invalid bytes read as U+FFFD;
// - the text ends at the first U+0000;
// - a line ends at CR, LF or CR LF; a break at the very end adds no empty line.
class TStringList {
public:
    ~TStringList();

    // How much each read from a stream asks for: small enough that the lines are split while
    // the block is still in the cache, large enough that the calls cost nothing.
    static constexpr qint64 BlockBytes = qint64(1) << 20;

    // Reads the first block and finds the encoding from it; the rest follows as NextLine needs
    // it, so Stream must stay open until the last line has been read (or this is gone).
    void LoadFromStream(TFileStream& Stream);
    TEncoding Encoding() const { return FEncoding; }
    // The same rules for text already decoded, except that a leading U+FEFF is text: only a
    // stream's bytes FF FE are a byte-order mark.
    void SetText(QString Text);

    // The next line, in order; false after the last. The view stays valid until the next call.
    bool NextLine(QStringView& Line);

    // A string of Part's code units that shares the text's storage instead of owning a copy
    // (see TSharedText): a million captions cost no allocation. Part must lie in the line
    // NextLine gave last; it is first moved down over the indentation and line breaks before
    // it, so what stays in memory once the cursor is gone is the shared parts, packed.
    // Inline: a load shares a caption a line.
    QString Share(QStringView Part)
    {
        if (Part.isEmpty())
            return {};
        // Parts come in text order, and each line is at least as long as its part, so the
        // packed copy never overtakes text not yet read.
        char16_t* To = FUnits + FKept;
        if (To != Part.utf16())
            MoveDown(To, Part.utf16(), Part.size());
        FKept += Part.size();
        return FShared->Part(To, Part.size());
    }

    // The bytes of the stream the lines so far took up, with their breaks (and a byte-order
    // mark).
    qint64 BytesUsed() const;

    // Called after each block read from a stream, with the bytes read so far. Returning false
    // ends the text before the line that is being read, as if the file ended there.
    std::function<bool(qint64 BytesRead)> OnRead;

private:
    bool ReadBlock();  // false when nothing more came (the end, or OnRead said stop)
    // Makes the Got bytes just read (of Want asked for) into units after FEnd, and tells
    // OnRead; ReadBlock's result.
    bool Decode(qint64 Want, qint64 Got);

    // Copies Count units from From to To, where To < From and the ranges may overlap. Inline,
    // because the parts are short and a library call per caption costs more than the copy.
    // Once To trails From by 8 units or more (after the first lines), whole 8-unit blocks are
    // copied, the last one flush with the end: each block is read before any write can reach
    // its source.
    static void MoveDown(char16_t* To, const char16_t* From, qsizetype Count)
    {
#if defined(__SSE2__)
        if (From - To >= 8 && Count >= 8) {
            const auto Block = [&](qsizetype At) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(To + At),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + At)));
            };
            for (qsizetype At = 0; At < Count - 8; At += 8)
                Block(At);
            Block(Count - 8);
            return;
        }
#endif
        for (qsizetype i = 0; i < Count; ++i)
            To[i] = From[i];
    }

    QString FText;
    std::optional<TSharedText> FShared;  // over FText; declared after it, so it goes first
    char16_t* FUnits = nullptr;          // FShared's units, writable; FText's own constData()
    qsizetype FPos = 0;   // where the next line starts
    qsizetype FEnd = 0;   // where the text read so far ends (a U+0000 found so far, or the end)
    qsizetype FKept = 0;  // where the next shared part goes; everything before it is shared
    TFileStream* FStream = nullptr;  // not owned: where more text comes from, until its end
    qint64 FBytesRead = 0;           // from FStream, into FText
    qint64 FBytesWanted = 0;         // the file's size when the read began: FText has room for it
    TEncoding FEncoding = TEncoding::Unicode;
    // UTF-8 only: the bytes of a block, after those of a character the last block cut off;
    // and how far the decoded units and the bytes they came from reach.
    QByteArray FBytes;
    qsizetype FCarried = 0;
    qsizetype FDecoded = 0;
    qint64 FBytesDecoded = 0;
};
