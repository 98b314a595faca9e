// TColourGlyphs: a glyph laid out alone, its font asked for colour bitmap tables.
#include "platform/tree/drawing/colour_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Margin = 2;  // device pixels around the advance, for ink that reaches past it

// Whether Font keeps its glyphs as colour bitmaps: a CBLC table (which locates the bitmaps in
// CBDT) or an sbix one. Asked once per face: a table comes back as a copy, and an emoji font's
// are megabytes.
bool HoldsColourBitmaps(const QRawFont& Font)
{
    static QHash<QString, bool> Known;
    const QString Face = Font.familyName() + u'\n' + Font.styleName();
    auto Found = Known.find(Face);
    if (Found == Known.end())
        Found = Known.insert(Face, !Font.fontTable("CBLC").isEmpty() || !Font.fontTable("sbix").isEmpty());
    return *Found;
}

QString Units(char32_t Code)
{
    if (!QChar::requiresSurrogates(Code))
        return QString(QChar(char16_t(Code)));
    const QChar Pair[2] = {QChar(QChar::highSurrogate(Code)), QChar(QChar::lowSurrogate(Code))};
    return QString(Pair, 2);
}

// One unwrapped line of Code alone.
void LayOut(QTextLayout& Layout)
{
    Layout.setCacheEnabled(true);
    Layout.beginLayout();
    Layout.createLine();
    Layout.endLayout();
}

}  // namespace

TColourGlyphs::TEntry& TColourGlyphs::EntryFor(char32_t Code, const QFont& Font, const QPaintDevice* Device)
{
    if (Font != FFont || Device != FDevice) {
        FEntries.clear();
        FInScripts.clear();
        FFont = Font;
        FDevice = Device;
    }
    auto Found = FEntries.find(Code);
    if (Found != FEntries.end())
        return *Found;
    TEntry Entry;
    QTextLayout Layout(Units(Code), Font, Device);
    LayOut(Layout);
    const QList<QGlyphRun> Runs = Layout.glyphRuns();
    if (Runs.size() == 1 && Runs.front().glyphIndexes().size() == 1 && HoldsColourBitmaps(Runs.front().rawFont())) {
        const QTextLine Line = Layout.lineAt(0);
        Entry.Colour = true;
        Entry.Metrics = {Line.horizontalAdvance(), Line.naturalTextWidth(), Line.ascent(), Line.descent()};
    }
    return *FEntries.insert(Code, Entry);
}

const TColourGlyph* TColourGlyphs::Find(char32_t Code, char32_t Context, const QFont& Font, const QPaintDevice* Device)
{
#ifdef Q_OS_WIN
    // The glyphs are read again by Qt's FreeType engine only; Windows draws with DirectWrite.
    Q_UNUSED(Code) Q_UNUSED(Context) Q_UNUSED(Font) Q_UNUSED(Device)
    return nullptr;
#else
    const TEntry& Entry = EntryFor(Code, Font, Device);
    if (!Entry.Colour)
        return nullptr;
    const QChar::Script Script = QChar::script(Context);
    if (Script <= QChar::Script_Common)
        return &Entry.Metrics;
    // Qt looks for a font that has the glyph among those it falls back on for the script of the
    // text around it; some scripts' lists leave the emoji font out, and the glyph is then missing.
    const quint64 Key = quint64(Code) << 8 | quint64(Script);
    auto Known = FInScripts.find(Key);
    if (Known == FInScripts.end()) {
        QTextLayout Layout(Units(Context) + Units(Code), Font, Device);
        LayOut(Layout);
        const QList<QGlyphRun> Runs = Layout.glyphRuns();
        Known = FInScripts.insert(Key, std::any_of(Runs.begin(), Runs.end(), [](const QGlyphRun& Run) {
                                      return Run.glyphIndexes().size() == 1 && HoldsColourBitmaps(Run.rawFont());
                                  }));
    }
    return *Known ? &Entry.Metrics : nullptr;
#endif
}

void TColourGlyphs::Draw(QPainter& Painter, char32_t Code, const QFont& Font, const QPaintDevice* Device,
                         const QPointF& Origin)
{
    TEntry& Entry = EntryFor(Code, Font, Device);
    const qreal Ratio = Painter.device() ? Painter.device()->devicePixelRatioF() : 1.0;
    if (Entry.Image.isNull() || Entry.Ratio != Ratio) {
        // Drawn by Qt itself once, on whole device pixels, so the copies match its own drawing.
        const TColourGlyph& M = Entry.Metrics;
        Entry.Ratio = Ratio;
        Entry.Baseline = Margin + int(std::ceil(M.Ascent * Ratio));
        const QSize Size(2 * Margin + int(std::ceil(std::max(M.Advance, M.Ink) * Ratio)),
                         Entry.Baseline + int(std::ceil(M.Descent * Ratio)) + Margin);
        Entry.Image = QImage(Size, QImage::Format_ARGB32_Premultiplied);
        Entry.Image.fill(Qt::transparent);
        Entry.Image.setDevicePixelRatio(Ratio);
        QTextLayout Layout(Units(Code), Font, Device);
        LayOut(Layout);
        QPainter ImagePainter(&Entry.Image);
        // A quarter pixel into the margin's last one: Qt puts a glyph on the device pixel its
        // origin is in, and Margin / Ratio * Ratio may come out a hair short of Margin.
        Layout.lineAt(0).draw(&ImagePainter, QPointF((Margin + 0.25) / Ratio, Entry.Baseline / Ratio - M.Ascent));
    }
    // Where Qt would put the glyph: in device pixels, on whole ones.
    const QTransform ToDevice = Painter.deviceTransform();
    const QPointF OnDevice = ToDevice.map(Origin);
    const QPointF Corner(std::floor(OnDevice.x()) - Margin, std::round(OnDevice.y()) - Entry.Baseline);
    Painter.drawImage(ToDevice.inverted().map(Corner), Entry.Image);
}
