// Find's marks in a row: a frame around each match of the search in the caption as drawn, a
// stronger one for the current match's row, and a frame around the ellipsis when a match lies
// in the part the row cuts off. Frames rather than fills: the caption keeps its own colour and
// contrast, and the frame gets at least 3:1 against the row behind it.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class TCaptionMatch;

struct TDrawnCaption {
    QString Text;                            // the caption as given to the row (DisplayText)
    qsizetype ShownUnits = 0;                // drawn before the ellipsis (Text.size(): no ellipsis)
    std::function<qreal(qsizetype)> XAt;     // where a unit starts, from the text's left edge
    qreal EllipsisWidth = 0;
    QRect Rect;                              // the text's rectangle in the viewport
};

// The colour of the marks on a row whose caption is drawn in Fore over Behind: Accent (the
// palette's highlight) where it stands out 3:1 from the row, else Fore.
QColor MatchMarkColour(const QColor& Accent, const QColor& Fore, const QColor& Behind);

// Frames Match's occurrences in Caption; Strong for the current match's row. MatchBeyond
// marks the ellipsis even when the shown text has no match (the match is past the display cap).
void PaintMatchMarks(QPainter& Painter, const TDrawnCaption& Caption, const TCaptionMatch& Match, bool Strong,
                     bool MatchBeyond, const QColor& Colour);
