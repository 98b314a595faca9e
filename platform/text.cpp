// Decoding and splitting outline text.
#include "text.h"

#include "files.h"

#include <QtEndian>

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
    const qint64 Size = Stream.Size();
    // Read straight into the string's storage: on little-endian machines the file's bytes
    // already are the code units.
    QString Text((Size + 1) / 2, Qt::Uninitialized);
    const qint64 Got = Stream.Read(Text.data(), Size);
    Text.truncate(Got / 2);  // a shorter read when the file shrank; an odd last byte goes
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        char16_t* Units = reinterpret_cast<char16_t*>(Text.data());
        for (qsizetype i = 0; i < Text.size(); ++i)
            Units[i] = qFromLittleEndian(Units[i]);
    }
    SetText(std::move(Text));
    if (FEnd > 0 && FText.front() == QChar(0xFEFF))
        FPos = 1;  // the byte-order mark FF FE
}

void TStringList::SetText(QString Text)
{
    FShared.reset();
    FText = std::move(Text);
    FShared.emplace(FText);  // detaches: Share writes into the buffer
    FPos = 0;
    FEnd = FText.size();  // a U+0000 is found by the line scan, in the same pass
    FKept = 0;
}

bool TStringList::NextLine(QStringView& Line)
{
    if (FPos >= FEnd)
        return false;
    const char16_t* Units = reinterpret_cast<const char16_t*>(FText.constData());
    const qsizetype Stop = FindBreak(Units + FPos, Units + FEnd) - Units;
    if (Stop < FEnd && Units[Stop] == 0) {
        FEnd = Stop;  // the text ends here
        if (Stop == FPos)
            return false;
    }
    Line = QStringView(Units + FPos, Stop - FPos);
    FPos = Stop + 1;
    if (Stop < FEnd && Units[Stop] == u'\r' && FPos < FEnd && Units[FPos] == u'\n')
        ++FPos;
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
