// Contrast, toning, and the row parts drawn from the palette.
#include "platform/tree/drawing/row_look.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A box's outline against its inside and what lies behind it, above the 3:1 that makes a
// control's edge visible; a cut caption where the palette gives more, the 4.5:1 of easily
// read text.
constexpr double BoxOutlineContrast = 3.5;
constexpr double ControlEdgeContrast = 3.0;
constexpr double CutCaptionContrast = 4.5;

// Painting asks for contrasts a few dozen times per row: the channels' linear values come from
// a table.
double Luminance(const QColor& Colour)
{
    static const std::array<double, 256> Linear = [] {
        std::array<double, 256> Table{};
        for (int Channel = 0; Channel < 256; ++Channel) {
            const double C = Channel / 255.0;
            Table[std::size_t(Channel)] = C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
        }
        return Table;
    }();
    const QRgb Rgb = Colour.rgb();
    return 0.2126 * Linear[std::size_t(qRed(Rgb))] + 0.7152 * Linear[std::size_t(qGreen(Rgb))] +
           0.0722 * Linear[std::size_t(qBlue(Rgb))];
}

QColor Mixed(const QColor& A, const QColor& B, double Part)
{
    const QColor Ra = A.toRgb(), Rb = B.toRgb();
    const auto Channel = [&](double From, double To) { return float(From + (To - From) * Part); };
    return QColor::fromRgbF(Channel(Ra.redF(), Rb.redF()), Channel(Ra.greenF(), Rb.greenF()),
                            Channel(Ra.blueF(), Rb.blueF()));
}

bool Enough(const QColor& Colour, std::initializer_list<QColor> Against, double MinContrast)
{
    return std::all_of(Against.begin(), Against.end(),
                       [&](const QColor& Other) { return ContrastRatio(Colour, Other) >= MinContrast; });
}

// A box's outline over the outermost device pixels of Box, as many as a pixel spans (a pen a
// pixel wide along the edge leaves the style's own frame showing beside it where a pixel is one
// and a half device pixels, or two). Drawn in device pixels where Box lies on them
// unrotated; a plain one-pixel rectangle elsewhere.
void PaintOutline(QPainter& Painter, const QRect& Box, const QColor& Colour)
{
    Painter.save();
    const QTransform ToDevice = Painter.deviceTransform();
    if (ToDevice.type() > QTransform::TxScale || ToDevice.m11() <= 0 || ToDevice.m22() <= 0) {
        Painter.setPen(Colour);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(Box.adjusted(0, 0, -1, -1));
        Painter.restore();
        return;
    }
    // Every device pixel Box touches: a style that smooths its frame draws into them all.
    const QRectF Mapped = ToDevice.mapRect(QRectF(Box));
    const int Left = int(std::floor(Mapped.left())), Right = int(std::ceil(Mapped.right()));
    const int Top = int(std::floor(Mapped.top())), Bottom = int(std::ceil(Mapped.bottom()));
    const int Across = std::max(1, int(std::lround(ToDevice.m11()))), Down = std::max(1, int(std::lround(ToDevice.m22())));
    // Coordinates in device pixels: a world transform that undoes whatever follows it.
    Painter.setWorldTransform(ToDevice.inverted() * Painter.worldTransform());
    Painter.fillRect(QRect(Left, Top, Right - Left, Down), Colour);
    Painter.fillRect(QRect(Left, Bottom - Down, Right - Left, Down), Colour);
    Painter.fillRect(QRect(Left, Top, Across, Bottom - Top), Colour);
    Painter.fillRect(QRect(Right - Across, Top, Across, Bottom - Top), Colour);
    Painter.restore();
}

}  // namespace

double ContrastRatio(const QColor& A, const QColor& B)
{
    const double La = Luminance(A), Lb = Luminance(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor Toned(const QColor& Fore, const QColor& Toward, std::initializer_list<QColor> Against, double MinContrast)
{
    // The contrast falls as the mix nears the colours behind it: halving finds the furthest
    // mix that keeps it, to within a 256th.
    double Good = 0, Bad = 1;
    for (int Step = 0; Step < 8; ++Step) {
        const double Part = (Good + Bad) / 2;
        (Enough(Mixed(Fore, Toward, Part), Against, MinContrast) ? Good : Bad) = Part;
    }
    return Good > 0 ? Mixed(Fore, Toward, Good) : Fore;
}

QPalette::ColorGroup RowColourGroup(QStyle::State State)
{
    return !(State & QStyle::State_Enabled) ? QPalette::Disabled
           : (State & QStyle::State_Active) ? QPalette::Normal
                                            : QPalette::Inactive;
}

TCheckBoxColours CheckBoxColours(const QStyleOptionViewItem& Row, const QColor& Behind)
{
    const QPalette::ColorGroup Group = RowColourGroup(Row.state);
    TCheckBoxColours Colours;
    Colours.Mark = Row.palette.color(Group, QPalette::Text);
    Colours.Inside = Row.palette.color(Group, QPalette::Base);
    Colours.Outline = Toned(Colours.Mark, Colours.Inside, {Colours.Inside, Behind}, BoxOutlineContrast);
    return Colours;
}

void PaintCheckBox(QPainter& Painter, const QStyleOptionViewItem& Row, const QRect& Box, TCheckState State,
                   const QColor& Behind, const QWidget* Widget)
{
    const TCheckBoxColours Colours = CheckBoxColours(Row, Behind);
    // Some styles leave the box's inside to what is behind it: on a selected row, the highlight.
    Painter.fillRect(Box.adjusted(1, 1, -1, -1), Colours.Inside);
    QStyleOptionViewItem Check = Row;
    Check.rect = Box;
    Check.state &= ~QStyle::State_Selected;
    Check.state |= State == csCheckedNormal ? QStyle::State_On : QStyle::State_Off;
    Widget->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Check, &Painter, Widget);

    // Mixed: a square in the middle, unlike any style's tick.
    if (State == csMixedNormal) {
        const int Inset = std::max(3, Box.width() / 4);
        Painter.fillRect(Box.adjusted(Inset, Inset, -Inset, -Inset), Colours.Mark);
    }
    PaintOutline(Painter, Box, Colours.Outline);
}

QPalette BranchPalette(const QPalette& Rows)
{
    QPalette Branch = Rows;
    for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor Dark = Rows.color(Group, QPalette::Dark), Base = Rows.color(Group, QPalette::Base);
        if (ContrastRatio(Dark, Base) < ControlEdgeContrast)
            Branch.setColor(Group, QPalette::Dark, Toned(Rows.color(Group, QPalette::Text), Dark, {Base}, ControlEdgeContrast));
    }
    return Branch;
}

QColor CutCaptionColour(const QColor& Fore, const QColor& Behind)
{
    return Toned(Fore, Behind, {Behind}, std::min(CutCaptionContrast, ContrastRatio(Fore, Behind)));
}

void PaintFocusFrame(QPainter& Painter, const QRect& Caption, const QColor& Colour)
{
    Painter.save();
    Painter.setPen(QPen(Colour, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(Caption.adjusted(0, 0, -1, -1));
    Painter.restore();
}
