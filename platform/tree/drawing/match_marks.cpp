// Match marks: rounded frames just outside the matched characters.
#include "platform/tree/drawing/match_marks.h"

#include "platform/tree/find/caption_match.h"
#include "platform/tree/drawing/row_look.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

// Steps through a caption's matches without overlap and outlines the shown part of each in whole
// pixels, while anything past the cut is gathered into one frame around the ellipsis. The colour
// is settled separately, by contrast with the row.
QColor MatchMarkColour(const QColor& Accent, const QColor& Fore, const QColor& Behind)
{
    return ContrastRatio(Accent, Behind) >= 3.0 ? Accent : Fore;
}

void PaintMatchMarks(QPainter& Painter, const TDrawnCaption& Caption, const TCaptionMatch& Match, bool Strong,
                     bool MatchBeyond, const QColor& Colour)
{
    const int Width = Strong ? 2 : 1;
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    Painter.setBrush(Qt::NoBrush);
    const QRect& Rect = Caption.Rect;
    const auto Frame = [&](qreal From, qreal To) {
        // Widened to whole pixels and one more each side: with the text at 0, 10.2 to 20.3 becomes
        // 9 to 22.
        const int Left = Rect.left() + int(From) - 1, Right = Rect.left() + int(To + 0.999) + 1;
        // Right is exclusive, so the frame may pass the text's rectangle by one pixel at most.
        const int ClippedRight = std::min(Right, Rect.right() + 2);
        if (ClippedRight <= Left)
            return;
        // The pen is centred on the path: the frame is inset by half its width.
        const qreal Inset = Width / 2.0;
        Painter.drawRect(QRectF(Left + Inset, Rect.top() + Inset, ClippedRight - Left - Width, Rect.height() - Width));
    };
    bool Beyond = MatchBeyond;
    for (qsizetype At = Match.IndexIn(Caption.Text); At >= 0; At = Match.IndexIn(Caption.Text, At + Match.Length())) {
        if (At >= Caption.ShownUnits) {
            Beyond = true;
            break;
        }
        // A match over units 8 to 12 with 10 shown is framed from 8 to 10, then marks the ellipsis
        // too.
        const qsizetype End = std::min(At + Match.Length(), Caption.ShownUnits);
        Frame(Caption.XAt(At), Caption.XAt(End));
        if (End < At + Match.Length())
            Beyond = true;  // it runs on under the ellipsis
    }
    // An uncut caption has no ellipsis to frame, even when MatchBeyond is set.
    if (Beyond && Caption.ShownUnits < Caption.Text.size()) {
        const qreal From = Caption.XAt(Caption.ShownUnits);
        Frame(From, From + Caption.EllipsisWidth);
    }
    Painter.restore();
}
