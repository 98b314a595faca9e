// Decoding and splitting outline text.
#include "text.h"

#include "files.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first CR, LF or U+0000 in [Units, End), or End. Eight units at a time where SSE2 is
// there: the scan is most of the time a load spends on text.
const char16_t* FindBreak(const char16_t* Units, const char16_t* End)
{
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi16('\r'), Lf = _mm_set1_epi16('\n'), Zero = _mm_setzero_si128();
    for (; End - Units >= 8; Units += 8) {
        const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units));
        const __m128i Hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(Chunk, Cr), _mm_cmpeq_epi16(Chunk, Lf)),
                                         _mm_cmpeq_epi16(Chunk, Zero));
        if (const int Mask = _mm_movemask_epi8(Hit))
            return Units + std::countr_zero(unsigned(Mask)) / 2;
    }
#endif
    while (Units != End && *Units != u'\r' && *Units != u'\n' && *Units != 0)
        ++Units;
    return Units;
}

// Copies Count units from From to To, where To < From and the ranges may overlap. Inline,
// because the parts are short and a library call per caption costs more than the copy. Once
// To trails From by 8 units or more (after the first lines), whole 8-unit blocks are copied,
// the last one flush with the end: each block is read before any write can reach its source.
void MoveDown(char16_t* To, const char16_t* From, qsizetype Count)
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

}  // namespace

TStringList::~TStringList()
{
    // Shared parts keep the whole buffer alive, but nothing past the packed parts is read again.
    if (FShared && FKept > 0)
        FShared->ReleaseAfter(reinterpret_cast<const char16_t*>(FText.constData()) + FKept);
}

void TStringList::LoadFromStream(TFileStream& Stream, TEncoding)
{
    // The text goes straight into the string's storage, made once for the whole file: on
    // little-endian machines the file's bytes already are the code units. Its pages are only
    // touched as blocks arrive, so a read that ends early costs no more than it read.
    const qint64 Size = Stream.Size();
    SetText(QString((Size + 1) / 2, Qt::Uninitialized));
    FEnd = 0;
    FStream = &Stream;
    FBytesWanted = Size;
    ReadBlock();
    if (FEnd > 0 && FText.constData()[0] == QChar(0xFEFF))
        FPos = 1;  // the byte-order mark FF FE
}

bool TStringList::ReadBlock()
{
    if (!FStream)
        return false;
    const qint64 Want = std::min(BlockBytes, FBytesWanted - FBytesRead);
    const qint64 Got = Want > 0 ? FStream->Read(reinterpret_cast<char*>(FShared->Units()) + FBytesRead, Want) : 0;
    FBytesRead += Got;
    if (Got < Want || FBytesRead == FBytesWanted)
        FStream = nullptr;  // the end of the file, or of what it held when the read began
    // An odd last byte stays out; BlockBytes is even, so that can only happen at the end.
    const qsizetype NewEnd = qsizetype(FBytesRead / 2);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        char16_t* Units = FShared->Units();
        for (qsizetype i = FEnd; i < NewEnd; ++i)
            Units[i] = qFromLittleEndian(Units[i]);
    }
    const bool Grew = NewEnd > FEnd;
    FEnd = NewEnd;
    if (Got > 0 && OnRead && !OnRead(FBytesRead)) {
        FStream = nullptr;
        FEnd = FPos;
        return false;
    }
    return Grew;
}

void TStringList::SetText(QString Text)
{
    FShared.reset();
    FText = std::move(Text);
    FShared.emplace(FText);  // detaches: Share writes into the buffer
    FPos = 0;
    FEnd = FText.size();  // a U+0000 is found by the line scan, in the same pass
    FKept = 0;
    FStream = nullptr;
    FBytesRead = FBytesWanted = 0;
}

bool TStringList::NextLine(QStringView& Line)
{
    if (FPos > FEnd)
        return false;  // past a last line without a break: nothing more was there to read
    const char16_t* Units = reinterpret_cast<const char16_t*>(FText.constData());
    // A line may run on into blocks not read yet: the scan goes on where it stopped.
    qsizetype Stop = FPos;
    while ((Stop = FindBreak(Units + Stop, Units + FEnd) - Units) == FEnd && ReadBlock()) {
    }
    if (FPos >= FEnd)
        return false;  // the end, or a read told to stop before this line
    if (Stop < FEnd && Units[Stop] == 0) {
        FEnd = Stop;  // the text ends here
        FStream = nullptr;
        if (Stop == FPos)
            return false;
    }
    Line = QStringView(Units + FPos, Stop - FPos);
    FPos = Stop + 1;
    if (Stop < FEnd && Units[Stop] == u'\r') {
        if (FPos == FEnd)
            ReadBlock();  // its LF may start the next block
        if (FPos < FEnd && Units[FPos] == u'\n')
            ++FPos;
    }
    return true;
}

QString TStringList::Share(QStringView Part)
{
    if (Part.isEmpty())
        return {};
    // Parts come in text order, and each line is at least as long as its part, so the packed
    // copy never overtakes text not yet read.
    char16_t* To = FShared->Units() + FKept;
    if (To != Part.utf16())
        MoveDown(To, Part.utf16(), Part.size());
    FKept += Part.size();
    return FShared->Part(To, Part.size());
}
