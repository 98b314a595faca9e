// Colour bitmap glyphs (emoji), laid out once per font and drawn from images made once.
//
// Qt's FreeType engine reads a colour bitmap glyph again, decoding its PNG, each time a text
// holding it is shaped and again when it is drawn: with an emoji font of that kind installed,
// most of the time of a page of captions went there. TShapedCaption leaves these glyphs out of its shaping and draws
// each from the image made here the first time.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>

class QPaintDevice;
class QPainter;

struct TColourGlyph {
    qreal Advance = 0;
    qreal Ink = 0;      // its natural width, as a line ending with it has
    qreal Ascent = 0;   // of its line
    qreal Descent = 0;
};

class TColourGlyphs {
public:
    // Code's glyph in Font on Device when the font that shows it keeps colour bitmaps; nullptr when it
    // does not, and always on Windows. Code is outside the BMP. Context is a character whose
    // script Code takes in its text (0: none), which decides the fonts Qt looks in for it. Valid
    // until the next call.
    const TColourGlyph* Find(char32_t Code, char32_t Context, const QFont& Font, const QPaintDevice* Device);

    // Draws Code's glyph (found by Find in Font) with its baseline's left end at Origin, as Qt
    // would draw it there: whole device pixels, the left edge rounded down, the baseline to the
    // nearest.
    void Draw(QPainter& Painter, char32_t Code, const QFont& Font, const QPaintDevice* Device, const QPointF& Origin);

private:
    struct TEntry {
        TColourGlyph Metrics;
        bool Colour = false;
        qreal Ratio = 0;  // device pixels per pixel of Image
        QImage Image;     // made at the first draw; baseline at Baseline device pixels, left edge at Margin
        int Baseline = 0;
    };
    TEntry& EntryFor(char32_t Code, const QFont& Font, const QPaintDevice* Device);

    QFont FFont;  // what the entries were made for
    const QPaintDevice* FDevice = nullptr;
    QHash<char32_t, TEntry> FEntries;
    QHash<quint64, bool> FInScripts;  // by code and script: whether a colour entry is drawn so there
};
