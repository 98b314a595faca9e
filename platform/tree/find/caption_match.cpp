// TCaptionMatch: Qt's own search, with matches that would split a surrogate pair passed over.
// Candidates are found eight code units at a time where the processor has SSE2 (every x86-64
// does), else a unit at a time; Qt's comparison decides on each.
#include "platform/tree/find/caption_match.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LISTTREE_FIND_SSE2 1
#else
#define LISTTREE_FIND_SSE2 0
#endif

namespace {

// The code units that compare equal to one unit of the text, as a scan eight units at a time
// tests them: a unit U is in the class when (U | Or[i]) == Value[i] for one of its Size
// entries. An entry holds one unit (Or 0), or two that differ in one bit (as most case pairs
// do), or the surrogates (0xD800-0xDFFF: Or 0x7FF); each entry's values are held eight times,
// once for each lane. Size is 1, 2 or 4 (a third entry is padded with the first), or 0 when
// the class has too many entries to test this way.
struct TUnitClass {
    static constexpr int MaxSize = 4;
    int Size = 0;
    alignas(16) char16_t Or[MaxSize][8] = {};
    alignas(16) char16_t Value[MaxSize][8] = {};

    static TUnitClass Surrogates() { return Of({{0x07FF, 0xDFFF}}); }
    // Units: the class's units, in ascending order.
    static TUnitClass Listing(const std::vector<char16_t>& Units)
    {
        std::vector<std::pair<char16_t, char16_t>> Entries;
        std::vector<bool> Taken(Units.size());
        for (std::size_t i = 0; i < Units.size(); ++i) {
            if (Taken[i])
                continue;
            char16_t Bit = 0;
            for (std::size_t j = i + 1; j < Units.size() && !Bit; ++j)
                if (!Taken[j] && std::has_single_bit(unsigned(Units[i] ^ Units[j]))) {
                    Bit = char16_t(Units[i] ^ Units[j]);
                    Taken[j] = true;
                }
            Entries.emplace_back(Bit, char16_t(Units[i] | Bit));
        }
        return Entries.size() <= MaxSize ? Of(Entries) : TUnitClass();
    }

private:
    static TUnitClass Of(const std::vector<std::pair<char16_t, char16_t>>& Entries)
    {
        TUnitClass Class;
        for (const auto& [EntryOr, EntryValue] : Entries) {
            std::fill(std::begin(Class.Or[Class.Size]), std::end(Class.Or[Class.Size]), EntryOr);
            std::fill(std::begin(Class.Value[Class.Size]), std::end(Class.Value[Class.Size]), EntryValue);
            ++Class.Size;
        }
        if (Class.Size == 3) {
            std::copy(std::begin(Class.Or[0]), std::end(Class.Or[0]), Class.Or[3]);
            std::copy(std::begin(Class.Value[0]), std::end(Class.Value[0]), Class.Value[3]);
            Class.Size = 4;
        }
        return Class;
    }
};

}  // namespace

struct TCaptionMatch::TFilter {
    std::bitset<0x10000> First;          // the first unit's class, for the scans a unit at a time
    TUnitClass FirstClass, SecondClass;  // SecondClass.Size is 0 for a text of one unit
    qsizetype (TCaptionMatch::*One)(QStringView Caption, qsizetype From) const = &TCaptionMatch::IndexFrom;
    std::uint64_t (TCaptionMatch::*Among)(std::span<const QString> Captions) const = &TCaptionMatch::AmongFrom;
};

TCaptionMatch::TCaptionMatch(QString Text, Qt::CaseSensitivity Case)
    : FText(std::move(Text)), FCase(Case), FFilter(FText.isEmpty() ? nullptr : MakeFilter(FText, Case))
{
}

// The classes of the text's first two units, in one pass over the units for those that case
// folding joins.
std::shared_ptr<const TCaptionMatch::TFilter> TCaptionMatch::MakeFilter(QStringView Text, Qt::CaseSensitivity Case)
{
    auto Filter = std::make_shared<TFilter>();
    TUnitClass* const Classes[2] = {&Filter->FirstClass, &Filter->SecondClass};
    const qsizetype Classified = std::min<qsizetype>(Text.size(), 2);
    std::vector<char16_t> Units[2];
    QChar Folded[2];
    bool ByFolding[2] = {false, false};
    for (qsizetype i = 0; i < Classified; ++i) {
        const QChar Unit = Text[i];
        if (Unit.isSurrogate()) {
            // Half of a pair: a pair's case is its code point's, so any pair may match.
            *Classes[i] = TUnitClass::Surrogates();
            if (i == 0)
                for (char16_t U = 0xD800; U <= 0xDFFF; ++U)
                    Filter->First.set(U);
        } else if (Case == Qt::CaseSensitive) {
            Units[i] = {Unit.unicode()};
        } else {
            Folded[i] = Unit.toCaseFolded();
            ByFolding[i] = true;
        }
    }
    // Finding the units that fold alike takes a pass over all of them (a quarter of a
    // millisecond); a search typed a key at a time asks for the same few again and again.
    struct TFoldedUnits {
        QChar Folded;
        std::vector<char16_t> Units;
    };
    thread_local std::array<TFoldedUnits, 4> Known;
    thread_local std::size_t NextKnown = 0;
    for (int i = 0; i < 2; ++i)
        if (ByFolding[i])
            for (const TFoldedUnits& Entry : Known)
                if (!Entry.Units.empty() && Entry.Folded == Folded[i]) {
                    Units[i] = Entry.Units;
                    ByFolding[i] = false;
                }
    if (ByFolding[0] || ByFolding[1]) {
        for (char32_t U = 0; U < 0x10000; ++U) {
            const QChar Fold = QChar(char16_t(U)).toCaseFolded();
            for (int i = 0; i < 2; ++i)
                if (ByFolding[i] && Fold == Folded[i])
                    Units[i].push_back(char16_t(U));
        }
        for (int i = 0; i < 2; ++i)
            if (ByFolding[i] && !(i == 1 && ByFolding[0] && Folded[1] == Folded[0])) {
                Known[NextKnown] = {Folded[i], Units[i]};
                NextKnown = (NextKnown + 1) % Known.size();
            }
    }
    for (int i = 0; i < 2; ++i)
        if (!Units[i].empty())
            *Classes[i] = TUnitClass::Listing(Units[i]);
    for (const char16_t U : Units[0])
        Filter->First.set(U);
#if LISTTREE_FIND_SSE2
    using TOne = qsizetype (TCaptionMatch::*)(QStringView, qsizetype) const;
    using TAmong = std::uint64_t (TCaptionMatch::*)(std::span<const QString>) const;
    // [first class: 1, 2, 4 entries][second: untested, 1, 2, 4 entries]
    static constexpr TOne Ones[3][4] = {
        {&TCaptionMatch::ScanOne<1, 0>, &TCaptionMatch::ScanOne<1, 1>, &TCaptionMatch::ScanOne<1, 2>, &TCaptionMatch::ScanOne<1, 4>},
        {&TCaptionMatch::ScanOne<2, 0>, &TCaptionMatch::ScanOne<2, 1>, &TCaptionMatch::ScanOne<2, 2>, &TCaptionMatch::ScanOne<2, 4>},
        {&TCaptionMatch::ScanOne<4, 0>, &TCaptionMatch::ScanOne<4, 1>, &TCaptionMatch::ScanOne<4, 2>, &TCaptionMatch::ScanOne<4, 4>},
    };
    static constexpr TAmong Amongs[3][4] = {
        {&TCaptionMatch::ScanAmong<1, 0>, &TCaptionMatch::ScanAmong<1, 1>, &TCaptionMatch::ScanAmong<1, 2>, &TCaptionMatch::ScanAmong<1, 4>},
        {&TCaptionMatch::ScanAmong<2, 0>, &TCaptionMatch::ScanAmong<2, 1>, &TCaptionMatch::ScanAmong<2, 2>, &TCaptionMatch::ScanAmong<2, 4>},
        {&TCaptionMatch::ScanAmong<4, 0>, &TCaptionMatch::ScanAmong<4, 1>, &TCaptionMatch::ScanAmong<4, 2>, &TCaptionMatch::ScanAmong<4, 4>},
    };
    const auto Row = [](int Size) { return Size == 4 ? 2 : Size - 1; };
    if (const int First = Filter->FirstClass.Size) {
        const int Second = Filter->SecondClass.Size ? Row(Filter->SecondClass.Size) + 1 : 0;
        Filter->One = Ones[Row(First)][Second];
        Filter->Among = Amongs[Row(First)][Second];
    }
#endif
    return Filter;
}

qsizetype TCaptionMatch::IndexIn(QStringView Caption, qsizetype From) const
{
    if (FText.isEmpty())
        return -1;
    return (this->*FFilter->One)(Caption, std::max<qsizetype>(From, 0));
}

std::uint64_t TCaptionMatch::FoundAmong(std::span<const QString> Captions) const
{
    if (FText.isEmpty())
        return 0;
    return (this->*FFilter->Among)(Captions.first(std::min(Captions.size(), MaxAmong)));
}

// Qt folds case code point by code point, one UTF-16 length to the same: a match at At is the
// caption's units from At, as many as the text has, comparing equal to it.
qsizetype TCaptionMatch::IndexFrom(QStringView Caption, qsizetype From) const
{
    const qsizetype Length = FText.size();
    const char16_t* Units = Caption.utf16();
    const std::bitset<0x10000>& First = FFilter->First;
    for (qsizetype At = From; At + Length <= Caption.size(); ++At)
        if (First[Units[At]] && MatchesAt(Caption, At))
            return At;
    return -1;
}

std::uint64_t TCaptionMatch::AmongFrom(std::span<const QString> Captions) const
{
    std::uint64_t Found = 0;
    for (std::size_t i = 0; i < Captions.size(); ++i)
        Found |= std::uint64_t(IndexFrom(Captions[i], 0) >= 0) << i;
    return Found;
}

#if LISTTREE_FIND_SSE2
namespace {

// The lanes of Units (eight code units) that Class holds, all ones where it does; Size is the
// class's, as its scan was chosen for.
template <int Size>
inline __m128i InClass(__m128i Units, const TUnitClass& Class)
{
    const auto Row = [](const char16_t* Row) { return _mm_load_si128(reinterpret_cast<const __m128i*>(Row)); };
    __m128i In = _mm_cmpeq_epi16(_mm_or_si128(Units, Row(Class.Or[0])), Row(Class.Value[0]));
    for (int i = 1; i < Size; ++i)
        In = _mm_or_si128(In, _mm_cmpeq_epi16(_mm_or_si128(Units, Row(Class.Or[i])), Row(Class.Value[i])));
    return In;
}

// A step reads the units of its eight starts, and the one after them for the second test.
template <int SecondSize>
constexpr qsizetype Reach = SecondSize ? 9 : 8;

// The first start from From on whose Length units MatchesAt takes, or -1: eight starts a step,
// those whose first unit (and second, when tested) can be the text's going to MatchesAt in
// order. The last step ends where the units end, so it may overlap the one before; the starts
// tested already are left out of it. Needs Size - From >= Reach.
template <int FirstSize, int SecondSize, typename TMatchesAt>
inline qsizetype ScanUnits(const char16_t* Units, qsizetype Size, qsizetype From, qsizetype Length,
                           const TUnitClass& First, const TUnitClass& Second, TMatchesAt&& MatchesAt)
{
    const auto Candidates = [&](qsizetype At) {
        __m128i Hits = InClass<FirstSize>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + At)), First);
        if constexpr (SecondSize > 0)
            Hits = _mm_and_si128(Hits, InClass<SecondSize>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + At + 1)), Second));
        return unsigned(_mm_movemask_epi8(Hits));  // two bits a lane
    };
    constexpr qsizetype NoneHere = -1, NoneLeft = -2;
    const auto Try = [&](qsizetype At, unsigned Bits) {
        for (; Bits; Bits &= Bits - 1, Bits &= Bits - 1) {
            const qsizetype Start = At + std::countr_zero(Bits) / 2;
            if (Start + Length > Size)
                return NoneLeft;  // so are the starts after it
            if (MatchesAt(Start))
                return Start;
        }
        return NoneHere;
    };
    const qsizetype LastStep = Size - Reach<SecondSize>;
    qsizetype At = From;
    for (; At < LastStep; At += 8)
        if (const unsigned Bits = Candidates(At)) {
            if (const qsizetype Found = Try(At, Bits); Found != NoneHere)
                return std::max(Found, NoneHere);
        }
    const unsigned Bits = Candidates(LastStep) & (0xFFFFu << 2 * (At - LastStep));
    return Bits ? std::max(Try(LastStep, Bits), NoneHere) : NoneHere;
}

}  // namespace

template <int FirstSize, int SecondSize>
qsizetype TCaptionMatch::ScanOne(QStringView Caption, qsizetype From) const
{
    if (Caption.size() - From < Reach<SecondSize>)
        return IndexFrom(Caption, From);
    return ScanUnits<FirstSize, SecondSize>(Caption.utf16(), Caption.size(), From, FText.size(), FFilter->FirstClass,
                                            FFilter->SecondClass, [&](qsizetype At) { return MatchesAt(Caption, At); });
}

template <int FirstSize, int SecondSize>
std::uint64_t TCaptionMatch::ScanAmong(std::span<const QString> Captions) const
{
    const TFilter& Filter = *FFilter;
    const qsizetype Length = FText.size();
    std::uint64_t Found = 0;
    for (std::size_t i = 0; i < Captions.size(); ++i) {
        const QStringView Caption = Captions[i];
        const qsizetype At = Caption.size() < Reach<SecondSize>
                                 ? IndexFrom(Caption, 0)
                                 : ScanUnits<FirstSize, SecondSize>(Caption.utf16(), Caption.size(), 0, Length, Filter.FirstClass,
                                                                    Filter.SecondClass, [&](qsizetype Start) { return MatchesAt(Caption, Start); });
        Found |= std::uint64_t(At >= 0) << i;
    }
    return Found;
}
#endif

bool TCaptionMatch::Starts(QStringView Caption) const
{
    return !FText.isEmpty() && Caption.size() >= FText.size() && FFilter->First[Caption.front().unicode()] &&
           Caption.startsWith(FText, FCase) && WholeAt(Caption, 0);
}

bool TCaptionMatch::WholeAt(QStringView Caption, qsizetype At) const
{
    const qsizetype End = At + FText.size();
    const bool CutsBefore = At > 0 && Caption[At].isLowSurrogate() && Caption[At - 1].isHighSurrogate();
    const bool CutsAfter = End < Caption.size() && Caption[End].isLowSurrogate() && Caption[End - 1].isHighSurrogate();
    return !CutsBefore && !CutsAfter;
}
