// A caption shaped once, drawn as often as needed.
//
// Laid out as QPainter::drawText lays out one left-to-right line, and drawn alike, cut to the
// width it gets with an ellipsis as QFontMetrics::elidedText cuts; but the text is shaped once,
// and its colour bitmap glyphs are left out of the shaping and drawn from TColourGlyphs' images.
// The caption is split where those glyphs are: a colour glyph comes from a font of its own, so
// no shaping joins text across one, and the parts' widths add up to the whole's.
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

    // What Draw shows in Width pixels: the caption, or its head and an ellipsis. The head is
    // the longest run of whole characters (grapheme clusters) that ends short of the width
    // less the ellipsis'; a caption of one unit is kept whole, and where not even the
    // ellipsis fits nothing is shown.
    QString Shown(int Width) const;
    // How many units of the caption Shown(Width) keeps before its ellipsis: all of them when
    // it fits, none when nothing is shown.
    qsizetype ShownUnits(int Width) const;
    // Where the character at Unit starts, from the line's start (Width() at the end); the
    // ellipsis of Shown(Width) starts at XAt(ShownUnits(Width)).
    qreal XAt(qsizetype Unit) const;

    // Draws Shown(Rect.width()) in Rect, vertically centred, with the painter's pen; clipped to
    // Rect where it does not fit in it, as drawText clips.
    void Draw(QPainter& Painter, const QRect& Rect, TColourGlyphs& Glyphs) const;

private:
    struct TPart {
        std::unique_ptr<QTextLayout> Text;  // a run of text; null for a colour glyph
        char32_t Glyph = 0;                 // the colour glyph's code
        qsizetype From = 0;                 // where it starts in the caption
        qreal X = 0;                        // where it starts in the line
        qreal Width = 0;
        qreal Ascent = 0;
        qreal Descent = 0;
    };
    // Where a width cuts the caption: parts kept whole, then so many units of the next one.
    struct TCut {
        bool Whole = true;      // the caption is shown as it is
        bool Nothing = false;   // not even the ellipsis fits
        std::size_t Parts = 0;  // parts shown whole before the ellipsis
        int Units = 0;          // units of the next part shown before it
        QString Ellipsis;
    };
    TCut CutAt(int Width) const;
    static TPart TextPart(const QString& Text, qsizetype From, qreal X, const QFont& Font, const QPaintDevice* Device);

    QString FText;  // a copy of its own (see TShapedCaptions)
    QFont FFont;
    const QPaintDevice* FDevice = nullptr;
    std::vector<TPart> FParts;
    qreal FWidth = 0;
};
