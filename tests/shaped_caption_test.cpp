// Captions shaped once look as QPainter::drawText draws them and are cut as
// QFontMetrics::elidedText cuts them, in any font, at any width and device pixel ratio.
#include "platform/tree/drawing/shaped_caption.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

QImage Blank(const QSize& Size, qreal Ratio)
{
    QImage Image((QSizeF(Size) * Ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    Image.setDevicePixelRatio(Ratio);
    Image.fill(Qt::white);
    return Image;
}

// Text drawn by drawText and by the shaped caption in Rect, on white.
struct TDrawings {
    QImage Expected, Drawn;
};
TDrawings BothDrawn(const TShapedCaption& Shaped, const QString& Text, const QFont& Font, const QRect& Rect,
                    const QSize& Size, qreal Ratio, TColourGlyphs& Glyphs)
{
    TDrawings Both{Blank(Size, Ratio), Blank(Size, Ratio)};
    {
        QPainter Painter(&Both.Expected);
        Painter.setFont(Font);
        Painter.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, Text);
    }
    {
        QPainter Painter(&Both.Drawn);
        Painter.setFont(Font);
        Shaped.Draw(Painter, Rect, Glyphs);
    }
    return Both;
}

// Whether a head of Head units ends where Text's glyphs part: at a grapheme boundary (by
// Unicode's rules, by QTextBoundaryFinder and by Qt's cursor), and between glyphs (not inside a
// ligature) in Text laid out whole.
bool EndsBetweenGlyphs(const QString& Text, qsizetype Head, const QFont& Font, const QPaintDevice* Device)
{
    if (Head == 0 || Head == Text.size())
        return true;
    QTextBoundaryFinder Graphemes(QTextBoundaryFinder::Grapheme, Text);
    Graphemes.setPosition(int(Head));
    if (!Graphemes.isAtBoundary())
        return false;
    QTextLayout Layout(Text, Font, Device);
    Layout.beginLayout();
    const QTextLine Line = Layout.createLine();
    Layout.endLayout();
    if (!Layout.isValidCursorPosition(int(Head)))  // Qt's own idea of a character
        return false;
    // What extends the character before it by Unicode's rules: marks, joiners, variation
    // selectors, skin tones, tags.
    const char32_t Next = QStringView(Text).sliced(Head).toUcs4().value(0);
    const QChar::Category Category = QChar::category(Next);
    if (Category == QChar::Mark_NonSpacing || Category == QChar::Mark_SpacingCombining ||
        Category == QChar::Mark_Enclosing || Next == 0x200D || (Next >= 0xFE00 && Next <= 0xFE0F) ||
        (Next >= 0x1F3FB && Next <= 0x1F3FF) || (Next >= 0xE0000 && Next <= 0xE01EF))
        return false;
    const qreal X = Line.cursorToX(int(Head));
    for (const QGlyphRun& Run : Layout.glyphRuns())
        for (const QPointF& At : Run.positions())
            if (std::abs(At.x() - X) < 1e-3)
                return true;
    return false;
}

// The pieces random captions are made of: scripts, clusters of every kind, emoji sequences,
// ligatures, things only drawText lays out, and text broken in odd places.
const char16_t* const Pieces[] = {
    u"plain", u" ", u"  ", u"office ffi fl", u"ff", u"fi", u"AVAWAY", u"To", u"Ty", u"kerning",
    u"Ελληνικά", u"Кириллица", u"漢字", u"かなカナ", u"한국어", u"नमस्ते", u"ภาษาไทย", u"Tiếng Việt",
    u"e\u0301", u"x\u0301\u0301\u0301\u0301", u"Z\u0337\u0322\u034e\u0308", u"a\u0308\u0323", u"\u0301",
    u"😀", u"🎉", u"🍕", u"🚀", u"👍🏽", u"✌🏿", u"👨‍👩‍👧", u"🇫🇷", u"🇩🇪🇯🇵", u"❤️", u"☺️", u"🏳️‍🌈", u"🏻", u"a🏼",
    u" 🏽", u"a\u200db", u"\u200d", u"a\ufe0f", u" \ufe0f", u"🎉\ufe0f", u"𝄞", u"𠀋", u"𝐀𝐁", u"\xa0",
    u"\xd83d", u"\xde00", u"x\xd83d", u"\xde00y", u"…", u"...", u"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
    u"漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢", u"😀😀😀😀😀😀😀😀😀😀", u"WWWWWWWWWWWWWW", u"iiiiiiiiiiiiiiiiiiiii",
};

// Captions that only drawText lays out: the shaping declines them.
const char16_t* const DrawTextPieces[] = {u"\t", u"\n", u"שלום", u"عربى", u"\u2067x\u2069", u"\u009c", u"\u202e"};

struct TFontChoice {
    const char* Family;
    int PixelSize;
    bool Bold, Italic;
};
const TFontChoice Fonts[] = {
    {"DejaVu Sans", 13, false, false}, {"DejaVu Sans", 11, true, false},   {"DejaVu Serif", 15, false, true},
    {"Liberation Sans", 12, false, false}, {"Liberation Serif", 17, true, true}, {"Nimbus Roman", 14, false, false},
    {"WenQuanYi Micro Hei", 13, false, false}, {"DejaVu Sans Mono", 12, false, false},
};

QString RandomCaption(std::mt19937& Random)
{
    std::uniform_int_distribution<int> Count(1, 7);
    std::uniform_int_distribution<std::size_t> Piece(0, std::size(Pieces) - 1);
    QString Text;
    for (int N = Count(Random); N > 0; --N)
        Text += QString::fromUtf16(Pieces[Piece(Random)]);
    return Text;
}

// The randomized comparison: a few hundred captions, each in a font of its own, at ratios 1,
// 1.5 and 2 and several widths, from nothing to all of it. Seeded: a failure repeats.
TEST(ShapedCaption, DrawsAndCutsAsQtDoesInAnyFontWidthAndRatio)
{
    std::mt19937 Random(20261215);
    constexpr int Captions = 240;
    int Compared = 0;
    for (int N = 0; N < Captions; ++N) {
        const QString Text = RandomCaption(Random);
        const TFontChoice& Choice = Fonts[std::size_t(N) % std::size(Fonts)];
        QFont Font(QString::fromLatin1(Choice.Family));
        Font.setPixelSize(Choice.PixelSize);
        Font.setBold(Choice.Bold);
        Font.setItalic(Choice.Italic);
        for (const qreal Ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "caption " << N << " \"" << Text.toStdString() << "\" (" << Text.size()
                                              << " units) in " << Choice.Family << " " << Choice.PixelSize << "px"
                                              << (Choice.Bold ? " bold" : "") << (Choice.Italic ? " italic" : "")
                                              << " at ratio " << Ratio);
            TColourGlyphs Glyphs;
            const QFontMetricsF Metrics(Font, nullptr);
            const int Full = int(std::ceil(Metrics.horizontalAdvance(Text)));
            const QSize Size(Full + 16, int(Metrics.height()) + 6);
            const QImage Target = Blank(Size, Ratio);  // the device the caption is shaped for
            const QFontMetricsF OnTarget(Font, &Target);
            const std::optional<TShapedCaption> Shaped = TShapedCaption::Shape(Text, Font, &Target, Glyphs);
            ASSERT_TRUE(Shaped);
            std::uniform_int_distribution<int> AnyWidth(0, Full);
            const int Widths[] = {Full + 2, Full, AnyWidth(Random), AnyWidth(Random), AnyWidth(Random) / 3, 0};
            for (const int Width : Widths) {
                SCOPED_TRACE(::testing::Message() << "width " << Width);
                const QString Shown = Shaped->Shown(Width);
                const QString Elided = QFontMetrics(Font, &Target).elidedText(Text, Qt::ElideRight, Width);
                const bool Cut = Shown != Text;
                EXPECT_LE(OnTarget.horizontalAdvance(Shown), Width + (Cut ? 0 : 1e9));
                // The one deviation: where Qt's text would not fit or would split a character,
                // the cut is at the last whole character that leaves room.
                if (Shown != Elided) {
                    const qsizetype QtHead = Elided.size() - Shaped->Ellipsis().size();
                    EXPECT_TRUE(OnTarget.horizontalAdvance(Elided) > Width || !EndsBetweenGlyphs(Text, QtHead, Font, &Target))
                        << "\"" << Shown.toStdString() << "\" where Qt has \"" << Elided.toStdString() << "\"";
                    EXPECT_LT(Shown.size(), Elided.size());
                }
                const qsizetype Head = Cut && !Shown.isEmpty() ? Shown.size() - Shaped->Ellipsis().size() : Shown.size();
                ASSERT_TRUE(Text.startsWith(Shown.left(Head)));
                EXPECT_TRUE(EndsBetweenGlyphs(Text, Head, Font, &Target)) << "cut at " << Head;
                const QRect Rect(5, 3, Width, Size.height() - 6);
                const TDrawings Both = BothDrawn(*Shaped, Shown, Font, Rect, Size, Ratio, Glyphs);
                EXPECT_TRUE(Both.Drawn == Both.Expected) << "drawing \"" << Shown.toStdString() << "\"";
                ++Compared;
            }
        }
    }
    EXPECT_EQ(Compared, Captions * 3 * 6);
}

// Some emoji come from a colour bitmap font (the tests install one) and are drawn from images:
// the comparisons above cover them.
TEST(ShapedCaption, ColourEmojiAreDrawnFromImages)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows draws colour emoji through DirectWrite";
#else
    TColourGlyphs Glyphs;
    const QImage Target = Blank({10, 10}, 1);
    EXPECT_TRUE(Glyphs.Find(U'🎉', 0, QApplication::font(), &Target));
#endif
}

// A line taller than its rectangle is clipped to it, as drawText clips it.
TEST(ShapedCaption, ALineTallerThanItsRectangleIsClipped)
{
    TColourGlyphs Glyphs;
    for (const qreal Ratio : {1.0, 1.5}) {
        const QImage Target = Blank({60, 30}, Ratio);
        const QString Text = QStringLiteral("Tg x\u0301\u0301\u0301\u0301 🎉");
        const std::optional<TShapedCaption> Shaped = TShapedCaption::Shape(Text, QApplication::font(), &Target, Glyphs);
        ASSERT_TRUE(Shaped);
        const QRect Rect(5, 10, 50, QFontMetrics(QApplication::font(), &Target).height() / 2);
        const TDrawings Both = BothDrawn(*Shaped, Shaped->Shown(Rect.width()), QApplication::font(), Rect,
                                         Target.deviceIndependentSize().toSize(), Ratio, Glyphs);
        EXPECT_TRUE(Both.Drawn == Both.Expected) << Ratio;
    }
}

// What only drawText lays out is left to it.
TEST(ShapedCaption, LeavesToDrawTextWhatOnlyItLaysOut)
{
    TColourGlyphs Glyphs;
    const QImage Target = Blank({10, 10}, 1);
    for (const char16_t* Piece : DrawTextPieces) {
        const QString Text = QStringLiteral("text ") + QString::fromUtf16(Piece) + QStringLiteral(" more");
        EXPECT_FALSE(TShapedCaption::Shape(Text, QApplication::font(), &Target, Glyphs)) << Text.toStdString();
    }
}

}  // namespace
