// Captions shaped once look as QPainter::drawText draws them, cut as QFontMetrics::elidedText
// cuts them: the same pixels for text of every kind the shaping takes, at every width.
#include "platform/tree/drawing/shaped_caption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QImage Blank(const QSize& Size)
{
    QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    return Image;
}

// Text drawn by drawText and by the shaped caption in Rect, on white.
struct TDrawings {
    QImage Expected, Drawn;
};
TDrawings BothDrawn(const TShapedCaption& Shaped, const QString& Text, const QRect& Rect, const QSize& Size,
                    TColourGlyphs& Glyphs)
{
    TDrawings Both{Blank(Size), Blank(Size)};
    {
        QPainter Painter(&Both.Expected);
        Painter.setFont(QApplication::font());
        Painter.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, Text);
    }
    {
        QPainter Painter(&Both.Drawn);
        Shaped.Draw(Painter, Rect, Glyphs);
    }
    return Both;
}

TEST(ShapedCaption, DrawsWhatDrawTextDrawsAtEveryWidth)
{
    const QFont Font = QApplication::font();
#ifndef Q_OS_WIN
    {
        // Some emoji here come from a colour bitmap font (the tests install one) and are drawn
        // from images.
        TColourGlyphs Glyphs;
        QImage Target = Blank({10, 10});
        EXPECT_TRUE(Glyphs.Find(U'🎉', Font, &Target));
    }
#endif
    const QString Cases[] = {
        QStringLiteral("plain caption"),
        QStringLiteral("kerning AVAWAY To Ty"),
        QStringLiteral("trailing spaces   "),
        QStringLiteral("漢字かなカナ한국어 mixed"),
        QStringLiteral("emoji 😀 between 🎉🍕 and at the end 🚀"),
        QStringLiteral("🎉 first"),
        QStringLiteral("joined 👍🏽 👨‍👩‍👧 🇫🇷 ❤️ ✌🏿 keep their sequences"),
        QStringLiteral("🏻 tones alone a🏼 漢🏾 and 🎉🏽 after a pictograph"),
        QStringLiteral("rare planes 𝄞 𠀋 𝐀"),
        QStringLiteral("marks é ñ ã̀ and a long tail to be cut somewhere"),
        QStringLiteral("x"),
    };
    for (const QString& Text : Cases) {
        SCOPED_TRACE(Text.toStdString());
        TColourGlyphs Glyphs;
        const QSize Size(QFontMetrics(Font).horizontalAdvance(Text) + 20, 24);
        QImage Target = Blank(Size);  // the paint device the caption is shaped for
        const std::optional<TShapedCaption> Shaped = TShapedCaption::Shape(Text, Font, &Target, Glyphs);
        ASSERT_TRUE(Shaped);
        EXPECT_EQ(qRound(Shaped->Width()), QFontMetrics(Font, &Target).horizontalAdvance(Text));
        // Qt's own cut is a unit off after a pair of surrogates: it is compared on the rest.
        const bool Pairs = std::any_of(Text.begin(), Text.end(), [](QChar C) { return C.isSurrogate(); });
        for (int Width = 0; Width <= Size.width() - 10; ++Width) {
            const QString Shown = Shaped->Shown(Width);
            if (!Pairs) {
                EXPECT_EQ(Shown, QFontMetrics(Font, &Target).elidedText(Text, Qt::ElideRight, Width)) << Width;
            }
            const TDrawings Both = BothDrawn(*Shaped, Shown, QRect(5, 2, Width, 20), Size, Glyphs);
            EXPECT_TRUE(Both.Drawn == Both.Expected) << "at " << Width << " pixels";
        }
    }
}

// A line taller than its rectangle is clipped to it, as drawText clips it.
TEST(ShapedCaption, ALineTallerThanItsRectangleIsClipped)
{
    TColourGlyphs Glyphs;
    QImage Target = Blank({60, 30});
    const std::optional<TShapedCaption> Shaped =
        TShapedCaption::Shape(QStringLiteral("Tg"), QApplication::font(), &Target, Glyphs);
    ASSERT_TRUE(Shaped);
    const QRect Rect(5, 10, 40, QFontMetrics(QApplication::font(), &Target).height() / 2);
    const TDrawings Both = BothDrawn(*Shaped, QStringLiteral("Tg"), Rect, Target.size(), Glyphs);
    EXPECT_TRUE(Both.Drawn == Both.Expected);
}

// What only drawText lays out is left to it.
TEST(ShapedCaption, LeavesToDrawTextWhatOnlyItLaysOut)
{
    TColourGlyphs Glyphs;
    QImage Target = Blank({10, 10});
    for (const QString& Text : {QStringLiteral("tab\there"), QStringLiteral("line\nbreak"), QStringLiteral("שלום"),
                                QStringLiteral("mixed עברית"), QStringLiteral("variants\u009cshort"),
                                QStringLiteral("isolate \u2067x\u2069")})
        EXPECT_FALSE(TShapedCaption::Shape(Text, QApplication::font(), &Target, Glyphs)) << Text.toStdString();
}

}  // namespace
