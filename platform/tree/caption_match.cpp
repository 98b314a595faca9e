// TCaptionMatch: Qt's own search, with matches that would split a surrogate pair passed over.
#include "caption_match.h"

#include <algorithm>
#include <utility>

TCaptionMatch::TCaptionMatch(QString Text, Qt::CaseSensitivity Case)
    : FText(std::move(Text)), FCase(Case), FFirst(FText.isEmpty() ? nullptr : FirstUnits(FText.front(), Case))
{
}

// Qt folds case code point by code point, one UTF-16 length to the same: a match at At is the
// caption's units from At, as many as the text has, comparing equal to it.
qsizetype TCaptionMatch::IndexIn(QStringView Caption, qsizetype From) const
{
    if (FText.isEmpty())
        return -1;
    const qsizetype Length = FText.size();
    const char16_t* Units = Caption.utf16();
    const TUnits& First = *FFirst;
    for (qsizetype At = std::max<qsizetype>(From, 0); At + Length <= Caption.size(); ++At)
        if (First[Units[At]] && Caption.sliced(At, Length).compare(FText, FCase) == 0 && WholeAt(Caption, At))
            return At;
    return -1;
}

bool TCaptionMatch::Starts(QStringView Caption) const
{
    return !FText.isEmpty() && Caption.size() >= FText.size() && (*FFirst)[Caption.front().unicode()] &&
           Caption.startsWith(FText, FCase) && WholeAt(Caption, 0);
}

std::shared_ptr<const TCaptionMatch::TUnits> TCaptionMatch::FirstUnits(QChar First, Qt::CaseSensitivity Case)
{
    auto Units = std::make_shared<TUnits>();
    if (First.isSurrogate()) {
        // Half of a pair: a pair's case is its code point's, so any pair may match.
        for (char16_t Unit = 0xD800; Unit <= 0xDFFF; ++Unit)
            Units->set(Unit);
    } else if (Case == Qt::CaseSensitive) {
        Units->set(First.unicode());
    } else {
        const QChar Folded = First.toCaseFolded();
        for (char32_t Unit = 0; Unit < 0x10000; ++Unit)
            if (QChar(char16_t(Unit)).toCaseFolded() == Folded)
                Units->set(Unit);
    }
    return Units;
}

bool TCaptionMatch::WholeAt(QStringView Caption, qsizetype At) const
{
    const qsizetype End = At + FText.size();
    const bool CutsBefore = At > 0 && Caption[At].isLowSurrogate() && Caption[At - 1].isHighSurrogate();
    const bool CutsAfter = End < Caption.size() && Caption[End].isLowSurrogate() && Caption[End - 1].isHighSurrogate();
    return !CutsBefore && !CutsAfter;
}
