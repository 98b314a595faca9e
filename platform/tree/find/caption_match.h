// What find and type-ahead look for in a caption: a piece of text, with or without regard to
// case (Qt's case-insensitive comparison: each code point's simple case folding).
//
// A match is made of whole code points: it never starts or ends between the two halves of a
// surrogate pair, so a lone surrogate typed or pasted into a search finds lone surrogates
// only. Combining marks are code points like any other: "e" finds the "e" of "e" + U+0301.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class TCaptionMatch {
public:
    TCaptionMatch() = default;
    TCaptionMatch(QString Text, Qt::CaseSensitivity Case);

    const QString& Text() const { return FText; }
    Qt::CaseSensitivity Case() const { return FCase; }
    bool IsEmpty() const { return FText.isEmpty(); }
    qsizetype Length() const { return FText.size(); }

    // Where the first match at or after From starts in Caption, or -1 (always -1 when empty).
    qsizetype IndexIn(QStringView Caption, qsizetype From = 0) const;
    bool FoundIn(QStringView Caption) const { return IndexIn(Caption) >= 0; }
    // Which of Captions (at most MaxAmong) hold the text: bit i for Captions[i]. A run of
    // captions in one call spares each of them the scan's setting up.
    static constexpr std::size_t MaxAmong = 64;
    std::uint64_t FoundAmong(std::span<const QString> Captions) const;
    // Whether Caption starts with the text (type-ahead's test).
    bool Starts(QStringView Caption) const;

    bool operator==(const TCaptionMatch& Other) const { return FText == Other.FText && FCase == Other.FCase; }

private:
    // Where a match can start (caption_match.cpp): the code units that compare equal to the
    // text's first, and to its second. Scanning for that pair first, eight caption units at a
    // time, is what makes a search run at the speed of reading memory; Qt's comparison then
    // decides.
    struct TFilter;
    static std::shared_ptr<const TFilter> MakeFilter(QStringView Text, Qt::CaseSensitivity Case);
    // The scans of one caption and of a run of them, made for a filter whose first and second
    // units' classes have the sizes given (see caption_match.cpp).
    template <int FirstSize, int SecondSize>
    qsizetype ScanOne(QStringView Caption, qsizetype From) const;
    template <int FirstSize, int SecondSize>
    std::uint64_t ScanAmong(std::span<const QString> Captions) const;

    // The same, testing the candidates a unit at a time: for captions too short for a step,
    // and for texts whose first unit's class is too big to list.
    qsizetype IndexFrom(QStringView Caption, qsizetype From) const;
    std::uint64_t AmongFrom(std::span<const QString> Captions) const;
    // Whether the text matches at At (which leaves room for it).
    bool MatchesAt(QStringView Caption, qsizetype At) const
    {
        return Caption.sliced(At, FText.size()).compare(FText, FCase) == 0 && WholeAt(Caption, At);
    }
    // Whether a match at At cuts no surrogate pair in two.
    bool WholeAt(QStringView Caption, qsizetype At) const;

    QString FText;
    Qt::CaseSensitivity FCase = Qt::CaseInsensitive;
    std::shared_ptr<const TFilter> FFilter;  // shared by copies; nullptr when the text is empty
};
