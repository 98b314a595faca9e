// What find and type-ahead look for in a caption: a piece of text, with or without regard to
// case (Qt's case-insensitive comparison: each code point's simple case folding).
//
// A match is made of whole code points: it never starts or ends between the two halves of a
// surrogate pair, so a lone surrogate typed or pasted into a search finds lone surrogates
// only. Combining marks are code points like any other: "e" finds the "e" of "e" + U+0301.
#pragma once

#include <QString>
#include <QStringView>

#include <bitset>
#include <memory>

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
    // Whether Caption starts with the text (type-ahead's test).
    bool Starts(QStringView Caption) const;

    bool operator==(const TCaptionMatch& Other) const { return FText == Other.FText && FCase == Other.FCase; }

private:
    // The code units a match can start with: those that compare equal to the text's first.
    // Scanning for them first is what makes a search run at the speed of reading memory;
    // Qt's comparison then decides.
    using TUnits = std::bitset<0x10000>;
    static std::shared_ptr<const TUnits> FirstUnits(QChar First, Qt::CaseSensitivity Case);

    // Whether a match at At cuts no surrogate pair in two.
    bool WholeAt(QStringView Caption, qsizetype At) const;

    QString FText;
    Qt::CaseSensitivity FCase = Qt::CaseInsensitive;
    std::shared_ptr<const TUnits> FFirst;  // shared by copies; nullptr when the text is empty
};
