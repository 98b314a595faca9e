// A caption shaped once, drawn as often as needed.
//
// Laid out as QPainter::drawText lays out one left-to-right line, and drawn alike, cut to the
// width it gets as QFontMetrics::elidedText cuts; but the text is shaped once, and its colour
// bitmap glyphs are left out of the shaping and drawn from TColourGlyphs' images. The caption
// is split where those glyphs are: a colour glyph comes from a font of its own, so no shaping
// joins text across one, and the parts' widths add up to the whole's.
#pragma once

#include "platform/tree/drawing/colour_glyphs.h"

#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;
class QRect;

class TShapedCaption {
public:
    // Text in Font on Device, or nothing when Text needs what only drawText gives
    // (right-to-left or explicitly directed text, line breaks, tabs and other controls,
    // U+009C's variants).
    static std::optional<TShapedCaption> Shape(const QString& Text, const QFont& Font, const QPaintDevice* Device,
                                               TColourGlyphs& Glyphs);

    qreal Width() const { return FWidth; }

    // What Draw shows in Width pixels: the caption, or its head and an ellipsis, cut as
    // QFontMetrics::elidedText cuts (a caption of one unit is kept whole, and where not even the
    // ellipsis fits nothing is shown), but never wider than Width and never inside a character:
    // where Qt's text would be wider (a glyph's kerning against the next one or the ellipsis) or
    // would part a flag's letters, characters go until it is not.
    QString Shown(int Width) const;
    // The ellipsis of the last cut caption Shown gave ("…" or "...").
    QString Ellipsis() const;
    // How many units of the caption Shown(Width) keeps before its ellipsis: all of them when
    // it fits, none when nothing is shown.
    qsizetype ShownUnits(int Width) const;
    // Where the character at Unit starts, from the line's start (Width() at the end); the
    // ellipsis of Shown(Width) starts at XAt(ShownUnits(Width)).
    qreal XAt(qsizetype Unit) const;

    // Draws Shown(Rect.width()) in Rect, vertically centred, with the painter's pen, as
    // drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, Shown) draws it.
    void Draw(QPainter& Painter, const QRect& Rect, TColourGlyphs& Glyphs) const;

private:
    struct TPart {
        std::unique_ptr<QTextLayout> Text;  // a run of text; null for a colour glyph
        char32_t Glyph = 0;                 // the colour glyph's code
        qsizetype From = 0;                 // where it starts in the caption
        mutable std::vector<qreal> Starts;  // its glyphs' origins, sorted: found at its first cut
        qreal X = 0;                        // where it starts in the line
        qreal Width = 0;                    // its advance
        qreal Ink = 0;                      // its natural width: to the last glyph's ink
        qreal Ascent = 0;
        qreal Descent = 0;
    };
    // The caption cut to a width, shaped in turn: widths change seldom between paints.
    struct TCut {
        int Width = -1;
        QString Shown;
        QString Ellipsis;
        std::unique_ptr<TShapedCaption> Shaped;  // Shown shaped; null when nothing is
    };
    static TPart TextPart(const QString& Text, const QFont& Font, const QPaintDevice* Device);
    const TCut& CutAt(int Width) const;
    // The width of the caption's first At units as elidedText counts it: to the end of the
    // glyph At falls in.
    qreal WidthTo(qsizetype At) const;
    void DrawWhole(QPainter& Painter, const QRect& Rect, TColourGlyphs& Glyphs) const;

    QString FText;  // a copy of its own (see TShapedCaptions)
    QFont FFont;
    const QPaintDevice* FDevice = nullptr;
    TColourGlyphs* FGlyphs = nullptr;  // not owned: what it was shaped with, for its cuts
    std::vector<TPart> FParts;
    qreal FWidth = 0;
    mutable std::unique_ptr<TCut> FCut;  // the last width it was cut to
};
