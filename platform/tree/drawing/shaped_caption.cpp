// TShapedCaption: text parts shaped once and colour glyphs between them, on one baseline.
#include "platform/tree/drawing/shaped_caption.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

namespace {

constexpr char32_t ZeroWidthJoiner = 0x200D;

bool IsVariationSelector(char32_t Code) { return (Code >= 0xFE00 && Code <= 0xFE0F) || (Code >= 0xE0100 && Code <= 0xE01EF); }
bool IsEmojiModifier(char32_t Code) { return Code >= 0x1F3FB && Code <= 0x1F3FF; }
bool IsRegionalIndicator(char32_t Code) { return Code >= 0x1F1E6 && Code <= 0x1F1FF; }
bool IsTag(char32_t Code) { return Code >= 0xE0000 && Code <= 0xE007F; }
bool IsMark(char32_t Code)
{
    const QChar::Category Category = QChar::category(Code);
    return Category == QChar::Mark_NonSpacing || Category == QChar::Mark_SpacingCombining ||
           Category == QChar::Mark_Enclosing;
}

// What drawText lays out otherwise than one left-to-right line of glyphs: controls (line
// breaks, tabs, U+009C's length variants), separators of lines and paragraphs, right-to-left
// characters and explicit directions.
bool NeedsDrawText(char32_t Code)
{
    if (Code < 0x20 || (Code >= 0x7F && Code < 0xA0) || Code == 0x2028 || Code == 0x2029)
        return true;
    switch (QChar::direction(Code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// Whether a skin tone modifier after Code may join it. The emoji that take one are U+261D,
// U+26F9 and U+270A-U+270D in the first plane and others from U+1F385 on; after anything else
// a modifier shows alone, as a swatch of its colour.
bool MayTakeModifier(char32_t Code)
{
    return Code == 0x261D || Code == 0x26F9 || (Code >= 0x270A && Code <= 0x270D) || Code >= 0x1F000 ||
           Code == ZeroWidthJoiner || IsVariationSelector(Code);
}

// A glyph that shows the same alone as among its neighbours: nothing joins it to them.
bool StandsAlone(char32_t Before, char32_t Code, char32_t After)
{
    return Before != ZeroWidthJoiner && !IsRegionalIndicator(Code) &&
           !(IsEmojiModifier(Code) && MayTakeModifier(Before)) && !IsTag(Code) && After != ZeroWidthJoiner &&
           !IsVariationSelector(After) && !IsEmojiModifier(After) && !IsTag(After) && !IsMark(After);
}

// Whether Code belongs to the character before it, whatever Qt's boundaries say (Qt 6.4 parts
// an emoji from its skin tone in some scripts' text).
bool Extends(char32_t Code)
{
    return IsMark(Code) || Code == ZeroWidthJoiner || IsVariationSelector(Code) || IsEmojiModifier(Code) || IsTag(Code);
}

char32_t CodeAt(const QString& Text, qsizetype At)
{
    if (Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(Text[At], Text[At + 1]);
    return Text[At].unicode();
}

// The ellipsis elidedText uses in Font on Device: "…" when the font's own face has it, else
// "...", and its width. The last one found is kept: finding the face lays out a text.
struct TEllipsis {
    QString Text;
    qreal Width = 0;
};
const TEllipsis& EllipsisIn(const QFont& Font, const QPaintDevice* Device)
{
    static thread_local QFont LastFont;
    static thread_local const QPaintDevice* LastDevice = nullptr;
    static thread_local TEllipsis Last;
    if (Last.Text.isEmpty() || Font != LastFont || Device != LastDevice) {
        Last.Text = QRawFont::fromFont(Font).supportsCharacter(QChar(0x2026)) ? QStringLiteral("\u2026") : QStringLiteral("...");
        Last.Width = QFontMetricsF(Font, Device).horizontalAdvance(Last.Text);
        LastFont = Font;
        LastDevice = Device;
    }
    return Last;
}

}  // namespace

TShapedCaption::TPart TShapedCaption::TextPart(const QString& Text, const QFont& Font, const QPaintDevice* Device)
{
    TPart Part;
    // A copy of its own: a part of a caption could share, and keep alive, the buffer it is in.
    Part.Text = std::make_unique<QTextLayout>(QString(Text.constData(), Text.size()), Font, Device);
    QTextOption Option;
    Option.setWrapMode(QTextOption::NoWrap);
    Option.setTextDirection(Qt::LeftToRight);
    Option.setFlags(QTextOption::IncludeTrailingSpaces);  // a part may end where a glyph follows
    Part.Text->setTextOption(Option);
    Part.Text->setCacheEnabled(true);  // shaped here, drawn later
    Part.Text->beginLayout();
    const QTextLine Line = Part.Text->createLine();
    Part.Text->endLayout();
    // Where the next part starts: the advance, not the natural width, which takes in the ink
    // of a last glyph reaching past its advance (a slanted or bold letter).
    Part.Width = Line.horizontalAdvance();
    Part.Ink = Line.naturalTextWidth();
    Part.Ascent = Line.ascent();
    Part.Descent = Line.descent();
    return Part;
}

std::optional<TShapedCaption> TShapedCaption::Shape(const QString& Text, const QFont& Font, const QPaintDevice* Device,
                                                    TColourGlyphs& Glyphs)
{
    const auto CodeAt = [&](qsizetype At) -> char32_t {
        if (At < 0 || At >= Text.size())
            return 0;
        const QChar Unit = Text[At];
        if (Unit.isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(Unit, Text[At + 1]);
        if (Unit.isLowSurrogate() && At > 0 && Text[At - 1].isHighSurrogate())
            return QChar::surrogateToUcs4(Text[At - 1], Unit);
        return Unit.unicode();
    };
    for (qsizetype At = 0; At < Text.size(); ++At)
        if (NeedsDrawText(CodeAt(At)))
            return std::nullopt;

    // The script each run of the caption is in, as Qt divides it: characters common to
    // scripts (emoji among them) and marks take the script of the run they are in, and those
    // at the start the script that follows them. A run is named by a character of its script.
    struct TScriptRun {
        qsizetype From;
        char32_t Sample;
    };
    std::vector<TScriptRun> Scripts{{0, 0}};
    QChar::Script Script = QChar::Script_Common;
    for (qsizetype At = 0; At < Text.size(); At += CodeAt(At) > 0xFFFF ? 2 : 1) {
        const char32_t Code = CodeAt(At);
        const QChar::Script Next = QChar::script(Code);
        if (Next == Script || Next <= QChar::Script_Common)
            continue;
        if (Script > QChar::Script_Common && IsMark(Code))
            continue;
        if (Script > QChar::Script_Common)
            Scripts.push_back({At, Code});
        else
            Scripts.back().Sample = Code;
        Script = Next;
    }

    TShapedCaption Caption;
    Caption.FText = QString(Text.constData(), Text.size());
    Caption.FFont = Font;
    Caption.FDevice = Device;
    Caption.FGlyphs = &Glyphs;
    qsizetype RunFrom = 0;
    qreal X = 0;
    const auto EndRun = [&](qsizetype To) {
        if (To > RunFrom) {
            Caption.FParts.push_back(TextPart(Text.sliced(RunFrom, To - RunFrom), Font, Device));
            Caption.FParts.back().From = RunFrom;
            Caption.FParts.back().X = X;
            X += Caption.FParts.back().Width;
        }
    };
    std::size_t InScript = 0;
    for (qsizetype At = 0; At < Text.size();) {
        const char32_t Code = CodeAt(At);
        const qsizetype Length = Code > 0xFFFF ? 2 : 1;
        while (InScript + 1 < Scripts.size() && Scripts[InScript + 1].From <= At)
            ++InScript;
        const TColourGlyph* Glyph = nullptr;
        if (Code > 0xFFFF && StandsAlone(CodeAt(At - 1), Code, CodeAt(At + Length)))
            Glyph = Glyphs.Find(Code, Scripts[InScript].Sample, Font, Device);
        if (Glyph) {
            EndRun(At);
            TPart Part;
            Part.Glyph = Code;
            Part.From = At;
            Part.X = X;
            Part.Width = Glyph->Advance;
            Part.Ink = Glyph->Ink;
            Part.Ascent = Glyph->Ascent;
            Part.Descent = Glyph->Descent;
            X += Part.Width;
            Caption.FParts.push_back(std::move(Part));
            RunFrom = At + Length;
        }
        At += Length;
    }
    EndRun(Text.size());
    Caption.FWidth = X;
    return Caption;
}

qreal TShapedCaption::WidthTo(qsizetype At) const
{
    // The part At is in (or ends): parts are in the caption's order.
    const auto After = std::upper_bound(FParts.begin(), FParts.end(), At,
                                        [](qsizetype Position, const TPart& Part) { return Position < Part.From; });
    const TPart& Part = *(After - 1);
    if (!Part.Text)
        return At == Part.From ? Part.X : Part.X + Part.Width;
    // On to the end of the glyph At is in: a ligature counts whole with its first character.
    const QTextLine Line = Part.Text->lineAt(0);
    if (Part.Starts.empty()) {
        for (const QGlyphRun& Run : Part.Text->glyphRuns())
            for (const QPointF& Position : Run.positions())
                Part.Starts.push_back(Position.x());
        std::sort(Part.Starts.begin(), Part.Starts.end());
    }
    const int Length = int(Part.Text->text().size());
    for (int Local = int(At - Part.From);; ++Local) {
        const qreal X = Line.cursorToX(Local);
        if (Local >= Length || std::binary_search(Part.Starts.begin(), Part.Starts.end(), X))
            return Part.X + X;
    }
}

const TShapedCaption::TCut& TShapedCaption::CutAt(int Width) const
{
    if (FCut && FCut->Width == Width)
        return *FCut;
    FCut = std::make_unique<TCut>();
    FCut->Width = Width;
    // Cut as QFontMetrics::elidedText cuts, from what is shaped already: whole characters
    // (grapheme clusters) while their widths, a ligature's counted with its first character,
    // stay short of the room the ellipsis leaves. Where the text would be wider than Width
    // shaped on its own (a glyph kerned against the next is wider before the ellipsis), the
    // cut is made again with less room. Unlike Qt 6.4, it never parts a flag's pair of
    // regional indicators.
    const QString Ellipsis = EllipsisIn(FFont, FDevice).Text;
    const qreal EllipsisWidth = EllipsisIn(FFont, FDevice).Width;
    // Where characters start: Qt's grapheme boundaries, less those before what extends the
    // character before it.
    std::vector<qsizetype> Starts;
    QTextBoundaryFinder Graphemes(QTextBoundaryFinder::Grapheme, FText);
    for (qsizetype At = Graphemes.toNextBoundary(); At > 0 && At < FText.size(); At = Graphemes.toNextBoundary())
        if (!Extends(CodeAt(FText, At)))
            Starts.push_back(At);
    for (qreal Room = Width - EllipsisWidth; Room >= 0;) {
        // The head ends where the first character that does not fit starts; widths grow with
        // the head, so it is found by halving (each width is a walk along the line).
        const auto Beyond =
            std::partition_point(Starts.begin(), Starts.end(), [&](qsizetype At) { return WidthTo(At) < Room; });
        qsizetype Head = Beyond == Starts.begin() ? 0 : *(Beyond - 1);
        qsizetype Flags = 0;  // regional indicators just before the cut, which pair from their first
        while (Head - 2 * (Flags + 1) >= 0 &&
               IsRegionalIndicator(QChar::surrogateToUcs4(FText[Head - 2 * (Flags + 1)], FText[Head - 2 * Flags - 1])))
            ++Flags;
        Head -= Flags % 2 * 2;
        // Before a character that joins the one before it (a joiner, or a letter of a joining
        // script), Qt keeps the join visible with a joiner in front of the ellipsis.
        qsizetype Follows = Head;
        while (Follows < FText.size() && FText[Follows].category() == QChar::Mark_NonSpacing)
            ++Follows;
        const QChar::JoiningType Joining = Follows < FText.size() ? FText[Follows].joiningType() : QChar::Joining_None;
        const bool Joins = Joining != QChar::Joining_None && Joining != QChar::Joining_Transparent;
        const QString Shown = FText.left(Head) + (Joins ? QString(QChar(0x200D)) : QString()) + Ellipsis;
        std::optional<TShapedCaption> Shaped = Shape(Shown, FFont, FDevice, *FGlyphs);
        if (!Shaped)
            break;
        const qreal Over = Shaped->Width() - Width;
        if (Over <= 0) {
            FCut->Shown = Shown;
            FCut->Ellipsis = Shown.sliced(Head);
            FCut->Shaped = std::make_unique<TShapedCaption>(std::move(*Shaped));
            break;
        }
        Room -= std::max<qreal>(Over, 1.0 / 64);
    }
    return *FCut;
}

QString TShapedCaption::Shown(int Width) const
{
    if (FWidth <= Width || FText.size() <= 1)
        return FText;
    return CutAt(Width).Shown;
}

qsizetype TShapedCaption::ShownUnits(int Width) const
{
    if (FWidth <= Width || FText.size() <= 1)
        return FText.size();
    const TCut& Cut = CutAt(Width);
    return Cut.Shown.size() - Cut.Ellipsis.size();
}

qreal TShapedCaption::XAt(qsizetype Unit) const
{
    for (auto Part = FParts.rbegin(); Part != FParts.rend(); ++Part) {
        if (Part->From > Unit)
            continue;
        if (!Part->Text)
            return Unit == Part->From ? Part->X : Part->X + Part->Width;
        return Part->X + Part->Text->lineAt(0).cursorToX(int(std::min(Unit - Part->From, Part->Text->text().size())));
    }
    return 0;
}

QString TShapedCaption::Ellipsis() const { return FCut ? FCut->Ellipsis : QString(); }

void TShapedCaption::Draw(QPainter& Painter, const QRect& Rect, TColourGlyphs& Glyphs) const
{
    if (FWidth <= Rect.width() || FText.size() <= 1) {
        DrawWhole(Painter, Rect, Glyphs);
        return;
    }
    const TCut& Cut = CutAt(Rect.width());
    if (Cut.Shaped)
        Cut.Shaped->DrawWhole(Painter, Rect, Glyphs);
}

void TShapedCaption::DrawWhole(QPainter& Painter, const QRect& Rect, TColourGlyphs& Glyphs) const
{
    // Centred as drawText centres one line: by the height of the line of them all, which is
    // as high as its highest part above and below the baseline.
    qreal Ascent = 0, Descent = 0;
    for (const TPart& Part : FParts) {
        Ascent = std::max(Ascent, Part.Ascent);
        Descent = std::max(Descent, Part.Descent);
    }
    const qreal Height = Ascent + Descent;
    const qreal Top = Rect.top() + (Rect.height() - Height) / 2;
    // Clipped where drawText clips: where the line's natural width, which ends with its last
    // glyph's ink, or its height is not inside Rect.
    const qreal Natural = FParts.empty() ? 0 : FParts.back().X + FParts.back().Ink;
    const bool Clip = !QRectF(Rect).contains(QRectF(Rect.left(), Top, Natural, Height));
    if (Clip) {
        Painter.save();
        Painter.setClipRect(Rect, Qt::IntersectClip);
    }
    for (const TPart& Part : FParts) {
        if (Part.Text)
            Part.Text->lineAt(0).draw(&Painter, QPointF(Rect.left() + Part.X, Top + Ascent - Part.Ascent));
        else
            Glyphs.Draw(Painter, Part.Glyph, FFont, FDevice, QPointF(Rect.left() + Part.X, Top + Ascent));
    }
    if (Clip)
        Painter.restore();
}
