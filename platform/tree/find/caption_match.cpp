// TCaptionMatch: Qt's own search, with matches that would split a surrogate pair passed over.
// Candidates are found eight code units at a time where the processor has SSE2 (every x86-64
// does), else a unit at a time; Qt's comparison decides on each.
#include "platform/tree/find/caption_match.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LISTTREE_FIND_SSE2 1
#else
#define LISTTREE_FIND_SSE2 0
#endif

namespace {

// The code units that compare equal to one unit of the text, as a scan eight units at a time
// tests them: its Kind is how many units it lists (1, 2 or 4, each held eight times: a row for
// the eight lanes), or Surrogates, or 0 for too many to list (no unit folds together with more
// than three others).
struct TUnitClass {
    static constexpr int MaxUnits = 4;
    static constexpr int Surrogates = 8;
    int Kind = 0;
    alignas(16) char16_t Rows[MaxUnits][8] = {};

    void Add(char16_t Unit)
    {
        if (Kind >= 0 && Kind < MaxUnits)
            std::fill(std::begin(Rows[Kind]), std::end(Rows[Kind]), Unit);
        Kind = Kind >= 0 && Kind < MaxUnits ? Kind + 1 : -1;
    }
    // The scans come for 1, 2 and 4 units: a third is padded with the first.
    void Settle()
    {
        if (Kind == 3)
            std::copy(std::begin(Rows[0]), std::end(Rows[0]), Rows[3]);
        Kind = Kind < 0 ? 0 : Kind == 3 ? 4 : Kind;
    }
};

}  // namespace

struct TCaptionMatch::TFilter {
    std::bitset<0x10000> First;          // the first unit's class, for the scans a unit at a time
    TUnitClass FirstClass, SecondClass;  // SecondClass.Kind is 0 for a text of one unit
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
    QChar Folded[2];
    bool ByFolding[2] = {false, false};
    for (qsizetype i = 0; i < Classified; ++i) {
        const QChar Unit = Text[i];
        if (Unit.isSurrogate()) {
            // Half of a pair: a pair's case is its code point's, so any pair may match.
            Classes[i]->Kind = TUnitClass::Surrogates;
            if (i == 0)
                for (char16_t U = 0xD800; U <= 0xDFFF; ++U)
                    Filter->First.set(U);
        } else if (Case == Qt::CaseSensitive) {
            Classes[i]->Add(Unit.unicode());
            if (i == 0)
                Filter->First.set(Unit.unicode());
        } else {
            Folded[i] = Unit.toCaseFolded();
            ByFolding[i] = true;
        }
    }
    if (ByFolding[0] || ByFolding[1])
        for (char32_t U = 0; U < 0x10000; ++U) {
            const QChar Fold = QChar(char16_t(U)).toCaseFolded();
            for (int i = 0; i < 2; ++i)
                if (ByFolding[i] && Fold == Folded[i]) {
                    Classes[i]->Add(char16_t(U));
                    if (i == 0)
                        Filter->First.set(U);
                }
        }
    for (TUnitClass* Class : Classes)
        if (Class->Kind != TUnitClass::Surrogates)
            Class->Settle();
#if LISTTREE_FIND_SSE2
    using TOne = qsizetype (TCaptionMatch::*)(QStringView, qsizetype) const;
    using TAmong = std::uint64_t (TCaptionMatch::*)(std::span<const QString>) const;
    constexpr int S = TUnitClass::Surrogates;
    // [first class: 1, 2, 4 units, the surrogates][second: untested, 1, 2, 4, the surrogates]
    static constexpr TOne Ones[4][5] = {
        {&TCaptionMatch::ScanOne<1, 0>, &TCaptionMatch::ScanOne<1, 1>, &TCaptionMatch::ScanOne<1, 2>, &TCaptionMatch::ScanOne<1, 4>, &TCaptionMatch::ScanOne<1, S>},
        {&TCaptionMatch::ScanOne<2, 0>, &TCaptionMatch::ScanOne<2, 1>, &TCaptionMatch::ScanOne<2, 2>, &TCaptionMatch::ScanOne<2, 4>, &TCaptionMatch::ScanOne<2, S>},
        {&TCaptionMatch::ScanOne<4, 0>, &TCaptionMatch::ScanOne<4, 1>, &TCaptionMatch::ScanOne<4, 2>, &TCaptionMatch::ScanOne<4, 4>, &TCaptionMatch::ScanOne<4, S>},
        {&TCaptionMatch::ScanOne<S, 0>, &TCaptionMatch::ScanOne<S, 1>, &TCaptionMatch::ScanOne<S, 2>, &TCaptionMatch::ScanOne<S, 4>, &TCaptionMatch::ScanOne<S, S>},
    };
    static constexpr TAmong Amongs[4][5] = {
        {&TCaptionMatch::ScanAmong<1, 0>, &TCaptionMatch::ScanAmong<1, 1>, &TCaptionMatch::ScanAmong<1, 2>, &TCaptionMatch::ScanAmong<1, 4>, &TCaptionMatch::ScanAmong<1, S>},
        {&TCaptionMatch::ScanAmong<2, 0>, &TCaptionMatch::ScanAmong<2, 1>, &TCaptionMatch::ScanAmong<2, 2>, &TCaptionMatch::ScanAmong<2, 4>, &TCaptionMatch::ScanAmong<2, S>},
        {&TCaptionMatch::ScanAmong<4, 0>, &TCaptionMatch::ScanAmong<4, 1>, &TCaptionMatch::ScanAmong<4, 2>, &TCaptionMatch::ScanAmong<4, 4>, &TCaptionMatch::ScanAmong<4, S>},
        {&TCaptionMatch::ScanAmong<S, 0>, &TCaptionMatch::ScanAmong<S, 1>, &TCaptionMatch::ScanAmong<S, 2>, &TCaptionMatch::ScanAmong<S, 4>, &TCaptionMatch::ScanAmong<S, S>},
    };
    const auto Row = [](int Kind) { return Kind == S ? 3 : Kind == 4 ? 2 : Kind - 1; };
    if (const int First = Filter->FirstClass.Kind) {
        const int Second = Filter->SecondClass.Kind ? Row(Filter->SecondClass.Kind) + 1 : 0;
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

// The lanes of Units (eight code units) that Class holds, all ones where it does; Kind is the
// class's, as its scan was chosen for.
template <int Kind>
inline __m128i InClass(__m128i Units, const TUnitClass& Class)
{
    if constexpr (Kind == TUnitClass::Surrogates) {
        return _mm_cmpeq_epi16(_mm_and_si128(Units, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
    } else {
        const auto Row = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(Class.Rows[i])); };
        __m128i In = _mm_cmpeq_epi16(Units, Row(0));
        for (int i = 1; i < Kind; ++i)
            In = _mm_or_si128(In, _mm_cmpeq_epi16(Units, Row(i)));
        return In;
    }
}

// A step reads the units of its eight starts, and the one after them for the second test.
template <int SecondKind>
constexpr qsizetype Reach = SecondKind ? 9 : 8;

// The first start from From on whose Length units MatchesAt takes, or -1: eight starts a step,
// those whose first unit (and second, when tested) can be the text's going to MatchesAt in
// order. The last step ends where the units end, so it may overlap the one before; the starts
// tested already are left out of it. Needs Size - From >= Reach.
template <int FirstKind, int SecondKind, typename TMatchesAt>
inline qsizetype ScanUnits(const char16_t* Units, qsizetype Size, qsizetype From, qsizetype Length,
                           const TUnitClass& First, const TUnitClass& Second, TMatchesAt&& MatchesAt)
{
    const auto Candidates = [&](qsizetype At) {
        __m128i Hits = InClass<FirstKind>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + At)), First);
        if constexpr (SecondKind > 0)
            Hits = _mm_and_si128(Hits, InClass<SecondKind>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + At + 1)), Second));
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
    const qsizetype LastStep = Size - Reach<SecondKind>;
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

template <int FirstKind, int SecondKind>
qsizetype TCaptionMatch::ScanOne(QStringView Caption, qsizetype From) const
{
    if (Caption.size() - From < Reach<SecondKind>)
        return IndexFrom(Caption, From);
    return ScanUnits<FirstKind, SecondKind>(Caption.utf16(), Caption.size(), From, FText.size(), FFilter->FirstClass,
                                            FFilter->SecondClass, [&](qsizetype At) { return MatchesAt(Caption, At); });
}

template <int FirstKind, int SecondKind>
std::uint64_t TCaptionMatch::ScanAmong(std::span<const QString> Captions) const
{
    const TFilter& Filter = *FFilter;
    const qsizetype Length = FText.size();
    std::uint64_t Found = 0;
    for (std::size_t i = 0; i < Captions.size(); ++i) {
        const QStringView Caption = Captions[i];
        const qsizetype At = Caption.size() < Reach<SecondKind>
                                 ? IndexFrom(Caption, 0)
                                 : ScanUnits<FirstKind, SecondKind>(Caption.utf16(), Caption.size(), 0, Length, Filter.FirstClass,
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
