// Decoding and splitting outline text.
#include "text.h"

#include "files.h"

#include <QStringDecoder>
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

}  // namespace

TEncoding OutlineEncoding(QByteArrayView Head, bool HeadIsWhole)
{
    if (Head.startsWith("\xFF\xFE"))
        return TEncoding::Unicode;
    if (Head.startsWith("\xEF\xBB\xBF"))
        return TEncoding::UTF8;
    if (Head.startsWith("\xFE\xFF"))
        return TEncoding::BigEndianUnicode;
    if (Head.isEmpty() || std::memchr(Head.data(), 0, std::size_t(Head.size())))
        return TEncoding::Unicode;
    // A stateful decoder keeps a character cut off at the end for more bytes, not an error.
    QStringDecoder Decoder(QStringDecoder::Utf8, HeadIsWhole ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
    const QString Decoded = Decoder.decode(Head);  // decodes when made into a string
    return Decoder.hasError() ? TEncoding::Unicode : TEncoding::UTF8;
}

TStringList::~TStringList()
{
    // Shared parts keep the whole buffer alive, but nothing past the packed parts is read again.
    if (FShared && FKept > 0)
        FShared->ReleaseAfter(reinterpret_cast<const char16_t*>(FText.constData()) + FKept);
}

void TStringList::LoadFromStream(TFileStream& Stream)
{
    // The text goes straight into the string's storage, made once for the whole file: on
    // little-endian machines a UTF-16LE file's bytes already are the code units. Its pages are
    // only touched as blocks arrive, so a read that ends early costs no more than it read.
    const qint64 Size = Stream.Size();
    SetText(QString((Size + 1) / 2, Qt::Uninitialized));
    const qint64 Want = std::min(BlockBytes, Size);
    const qint64 Got = Want > 0 ? Stream.Read(FUnits, Want) : 0;
    const TEncoding Encoding = OutlineEncoding(QByteArrayView(reinterpret_cast<const char*>(FUnits), Got), Got == Size);
    if (Encoding == TEncoding::UTF8) {
        // A unit per byte at most: the block moves out, and the text gets storage of that size.
        FBytes.resize(BlockBytes + 3);
        std::memcpy(FBytes.data(), FUnits, std::size_t(Got));
        SetText(QString(Size, Qt::Uninitialized));
    }
    FEncoding = Encoding;
    FEnd = 0;
    FStream = &Stream;
    FBytesWanted = Size;
    Decode(Want, Got);
    if (FEnd > 0 && FText.constData()[0] == QChar(0xFEFF))
        FPos = 1;  // the byte-order mark
}

bool TStringList::ReadBlock()
{
    if (!FStream)
        return false;
    const qint64 Want = std::min(BlockBytes, FBytesWanted - FBytesRead);
    char* To = FEncoding == TEncoding::UTF8 ? FBytes.data() + FCarried : reinterpret_cast<char*>(FUnits) + FBytesRead;
    return Decode(Want, Want > 0 ? FStream->Read(To, Want) : 0);
}

bool TStringList::Decode(qint64 Want, qint64 Got)
{
    FBytesRead += Got;
    if (Got < Want || FBytesRead == FBytesWanted)
        FStream = nullptr;  // the end of the file, or of what it held when the read began
    char16_t* const Units = FUnits;
    qsizetype NewEnd;
    if (FEncoding == TEncoding::UTF8) {
        // A character cut off at the block's end waits for the next block.
        const char* Bytes = FBytes.constData();
        qsizetype Whole = FCarried + qsizetype(Got);
        if (FStream) {
            qsizetype Lead = Whole;
            while (Lead > 0 && Whole - Lead < 3 && (Bytes[Lead - 1] & 0xC0) == 0x80)
                --Lead;
            const auto Byte = Lead > 0 ? uchar(Bytes[Lead - 1]) : 0;
            const qsizetype Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
            if (Lead > 0 && Lead - 1 + Length > Whole)
                Whole = Lead - 1;
        }
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QChar* DecodedEnd = Decoder.appendToBuffer(reinterpret_cast<QChar*>(Units + FDecoded), QByteArrayView(Bytes, Whole));
        FDecoded = reinterpret_cast<const char16_t*>(DecodedEnd) - Units;
        FBytesDecoded += Whole;
        FCarried = FCarried + qsizetype(Got) - Whole;
        std::memmove(FBytes.data(), Bytes + Whole, std::size_t(FCarried));
        NewEnd = FDecoded;
    } else {
        // An odd last byte stays out; BlockBytes is even, so that can only happen at the end.
        NewEnd = qsizetype(FBytesRead / 2);
        if ((FEncoding == TEncoding::BigEndianUnicode) != (Q_BYTE_ORDER == Q_BIG_ENDIAN)) {
            for (qsizetype i = FEnd; i < NewEnd; ++i)
                Units[i] = qbswap(Units[i]);
        }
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

qint64 TStringList::BytesUsed() const
{
    const qsizetype Used = std::min(FPos, FEnd);
    if (FEncoding != TEncoding::UTF8)
        return 2 * qint64(Used);
    // The units before Used may have been packed over by shared parts: count back from the
    // bytes decoded over the units after it, which are as they came.
    const char16_t* Units = reinterpret_cast<const char16_t*>(FText.constData());
    qint64 After = 0;
    for (qsizetype i = Used; i < FDecoded; ++i)
        After += Units[i] < 0x80 ? 1 : Units[i] < 0x800 ? 2 : QChar::isSurrogate(Units[i]) ? 2 : 3;
    return std::clamp<qint64>(FBytesDecoded - After, 0, FBytesDecoded);  // U+FFFD stands for fewer bytes
}

void TStringList::SetText(QString Text)
{
    FShared.reset();
    FText = std::move(Text);
    FShared.emplace(FText);  // detaches: Share writes into the buffer
    FUnits = FShared->Units();
    FPos = 0;
    FEnd = FText.size();  // a U+0000 is found by the line scan, in the same pass
    FKept = 0;
    FStream = nullptr;
    FBytesRead = FBytesWanted = 0;
    FEncoding = TEncoding::Unicode;
    FCarried = FDecoded = 0;
    FBytesDecoded = 0;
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
