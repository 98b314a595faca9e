// The rows' look, measured from pixels: every part of a row stands out from what lies behind
// it, in light and dark palettes, in each style the program runs with.
#include "platform/tree/drawing/check_box_images.h"
#include "platform/tree/drawing/row_look.h"
#include "tree_text.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Relative luminance and contrast ratio as accessibility guidelines define them.
double Luminance(QRgb Colour)
{
    const auto Linear = [](int Channel) {
        const double C = Channel / 255.0;
        return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Linear(qRed(Colour)) + 0.7152 * Linear(qGreen(Colour)) + 0.0722 * Linear(qBlue(Colour));
}

double Contrast(QRgb A, QRgb B)
{
    const double La = Luminance(A), Lb = Luminance(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

double Contrast(const QColor& A, const QColor& B) { return Contrast(A.rgb(), B.rgb()); }

// The strongest contrast against Behind of any pixel in Rect.
double Peak(const QImage& Shot, const QRect& Rect, QRgb Behind)
{
    double Best = 1;
    const QRect Inside = Rect & Shot.rect();
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X)
            Best = std::max(Best, Contrast(Shot.pixel(X, Y), Behind));
    return Best;
}

// How well a box's outline shows against Behind: for each side, the contrast that half of the
// side's length reaches at least (looking three pixels in from the edge); the weakest side.
double OutlineContrast(const QImage& Shot, const QRect& Box, QRgb Behind)
{
    double Weakest = 1e9;
    for (int Side = 0; Side < 4; ++Side) {
        const bool Vertical = Side < 2;
        const int Length = Vertical ? Box.height() : Box.width();
        std::vector<double> Along;
        for (int At = 2; At < Length - 2; ++At) {  // the corners may be rounded
            double Best = 1;
            for (int In = 0; In < 3; ++In) {
                const QPoint P = Side == 0   ? QPoint(Box.left() + In, Box.top() + At)
                                 : Side == 1 ? QPoint(Box.right() - In, Box.top() + At)
                                 : Side == 2 ? QPoint(Box.left() + At, Box.top() + In)
                                             : QPoint(Box.left() + At, Box.bottom() - In);
                Best = std::max(Best, Contrast(Shot.pixel(P), Behind));
            }
            Along.push_back(Best);
        }
        std::nth_element(Along.begin(), Along.begin() + Along.size() / 2, Along.end());
        Weakest = std::min(Weakest, Along[Along.size() / 2]);
    }
    return Weakest;
}

// Pixels that differ between two shots of the same place, and how strongly: the peak contrast
// between them.
double Difference(const QImage& A, const QImage& B)
{
    double Best = 1;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            Best = std::max(Best, Contrast(A.pixel(X, Y), B.pixel(X, Y)));
    return Best;
}

// The dark palette Qt takes from a dark desktop theme (GTK's Adwaita dark): light text on dark
// grey, the usual blue highlight.
QPalette DarkPalette()
{
    QPalette Dark;
    const struct {
        QPalette::ColorRole Role;
        QRgb Colour;
    } Roles[] = {
        {QPalette::WindowText, 0xf0f0f0}, {QPalette::Button, 0x323232},   {QPalette::Light, 0x4b4b4b},
        {QPalette::Midlight, 0x2a2a2a},   {QPalette::Dark, 0x212121},     {QPalette::Mid, 0x262626},
        {QPalette::Text, 0xf0f0f0},       {QPalette::BrightText, 0x4b4b4b}, {QPalette::ButtonText, 0xf0f0f0},
        {QPalette::Base, 0x242424},       {QPalette::Window, 0x323232},   {QPalette::Shadow, 0x191919},
        {QPalette::Highlight, 0x308cc6},  {QPalette::HighlightedText, 0xf0f0f0},
    };
    for (const auto& [Role, Colour] : Roles)
        Dark.setColor(Role, QColor(Colour));
    for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Dark.setColor(QPalette::Disabled, Role, QColor(0x828282));
    Dark.setColor(QPalette::Disabled, QPalette::Base, QColor(0x323232));
    Dark.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x919191));
    return Dark;
}

// The style's own light palette, a dark desktop's, or the one a desktop without a theme gives
// every program (lighter lines and frames than the styles' own).
enum class TPalette { Standard, Dark, Desktop };

struct TLook {
    const char* Style;
    TPalette Palette;
};

const char* PaletteName(TPalette Palette)
{
    return Palette == TPalette::Standard ? "Light" : Palette == TPalette::Dark ? "Dark" : "Desktop";
}

void PrintTo(const TLook& Look, std::ostream* Out) { *Out << Look.Style << " " << PaletteName(Look.Palette); }

class RowLook : public ::testing::TestWithParam<TLook> {
protected:
    void SetUp() override
    {
        FStyle.reset(QStyleFactory::create(GetParam().Style));
        ASSERT_TRUE(FStyle) << GetParam().Style;
        Tree.setStyle(FStyle.get());
        switch (GetParam().Palette) {
        case TPalette::Standard: Tree.setPalette(FStyle->standardPalette()); break;
        case TPalette::Dark: Tree.setPalette(DarkPalette()); break;
        case TPalette::Desktop: Tree.setPalette(QGuiApplication::palette()); break;
        }
        Tree.TreeOptions.MiscOptions += toCheckSupport;
        Tree.Build("Closed[a],Open[b,c],Mixed[d,e],Plain,Cut,Last");
        Tree.SetExpanded(Tree.Find("Open"), true);
        Tree.SetCheckState(Tree.Find("Open"), csCheckedNormal);
        Tree.SetCheckState(Tree.Find("d"), csCheckedNormal);
        Tree.SetFocusedNode(Tree.Find("Cut"));
        Tree.CutToClipboard();
        Tree.resize(300, 300);
        Tree.show();
        Tree.activateWindow();
        Tree.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
    }

    void TearDown() override { Tree.ClearCutMarks(); }

    // The viewport with Node selected (and focused).
    QImage Shot(PVirtualNode Node)
    {
        Tree.SetFocusedNode(Node);
        const QImage Image = Tree.viewport()->grab().toImage();
        EXPECT_EQ(Image.devicePixelRatio(), 1.0);
        return Image.convertToFormat(QImage::Format_RGB32);
    }
    QColor Role(QPalette::ColorRole Role) const { return Tree.palette().color(QPalette::Active, Role); }
    // What lies behind a row's cell: its far end, past any caption.
    static QRgb Behind(const QImage& Shot, const QRect& Cell) { return Shot.pixel(Cell.right() - 2, Cell.center().y()); }
    QRect CaptionRect(PVirtualNode Node)
    {
        QRect Caption = Tree.GetDisplayRect(Node);
        Caption.setLeft(Tree.CheckBoxRect(Node).right() + 1);
        Caption.setRight(Caption.left() + Tree.fontMetrics().horizontalAdvance(Tree.Text(Node)) + 8);
        return Caption;
    }

    std::unique_ptr<QStyle> FStyle;  // owned here: the tree only borrows it
    TCaptionTree Tree;
};

}  // namespace

TEST_P(RowLook, CheckBoxesStandOutInEveryStateSelectedOrNot)
{
    const PVirtualNode Unchecked = Tree.Find("Plain"), Checked = Tree.Find("Open"), Mixed = Tree.Find("Mixed");
    QImage EmptyBoxes[2];  // not selected, selected
    for (const bool Selected : {false, true}) {
        SCOPED_TRACE(Selected ? "selected" : "not selected");
        QImage Boxes[3];
        const PVirtualNode Nodes[3] = {Unchecked, Checked, Mixed};
        for (int State = 0; State < 3; ++State) {
            const QImage Image = Shot(Selected ? Nodes[State] : Tree.Find("Last"));
            const QRect Box = Tree.CheckBoxRect(Nodes[State]);
            const QRgb Back = Behind(Image, Tree.GetDisplayRect(Nodes[State]));
            EXPECT_GE(OutlineContrast(Image, Box, Back), 3.0) << "state " << State;
            Boxes[State] = Image.copy(Box);
        }
        EmptyBoxes[Selected] = Boxes[0];
        // The tick and the mixed mark stand out from the empty box, and from each other.
        EXPECT_GE(Difference(Boxes[0], Boxes[1]), 3.0) << "ticked against empty";
        EXPECT_GE(Difference(Boxes[0], Boxes[2]), 3.0) << "mixed against empty";
        EXPECT_GE(Difference(Boxes[1], Boxes[2]), 3.0) << "ticked against mixed";
    }
    // A box is a box of its own, not a frame over the highlight.
    const QPoint Middle = EmptyBoxes[0].rect().center();
    EXPECT_EQ(QColor(EmptyBoxes[1].pixel(Middle)), QColor(EmptyBoxes[0].pixel(Middle)));
}

TEST_P(RowLook, RowsLeaveRoomAroundTheirBoxes)
{
    const QImage Image = Shot(nullptr);
    const PVirtualNode Upper = Tree.Find("Plain");
    const QRect Box = Tree.CheckBoxRect(Upper), Below = Tree.CheckBoxRect(Tree.Find("Cut"));
    ASSERT_EQ(Below.left(), Box.left());
    // Between the two boxes, down their middle: rows of nothing but the background.
    const int X = Box.center().x();
    const QRgb Back = Behind(Image, Tree.GetDisplayRect(Upper));
    int Last = Box.top(), First = Below.bottom();
    for (int Y = Box.top(); Y <= Below.bottom(); ++Y) {
        if (Contrast(Image.pixel(X, Y), Back) < 1.2)
            continue;
        if (Y < Box.top() + Box.height())
            Last = Y;
        else
            First = std::min(First, Y);
    }
    EXPECT_GE(First - Last - 1, 3) << "from the box's bottom edge at " << Last << " to the next one's top at " << First;
}

TEST_P(RowLook, BranchIndicatorsStandOut)
{
    for (const char* Caption : {"Closed", "Open", "Mixed"}) {
        const PVirtualNode Node = Tree.Find(Caption);
        // Selected elsewhere, here, and just above (whose caption colour must not carry over).
        const QRect Button = Tree.ButtonRect(Node);
        QImage Buttons[3];
        int i = 0;
        for (const PVirtualNode Selected : {Tree.Find("Last"), Node, Tree.GetPreviousVisible(Node)}) {
            const QImage Image = Shot(Selected);
            EXPECT_GE(Peak(Image, Button, Image.pixel(Button.topLeft() + QPoint(1, 1))), 3.0)
                << Caption << ", selected: " << (Selected ? Tree.Text(Selected).toStdString() : "none");
            Buttons[i++] = Image.copy(Button);
        }
        EXPECT_EQ(Buttons[2], Buttons[0]) << Caption << ": drawn differently below a selected row";
    }
}

// What a style draws left of the cells (branch lines, the buttons' frames and signs) stands
// out from the rows' background like a control's edge: most of its pixels reach 3:1 (a
// smoothed edge may not). Pixels within 1.1:1 of the background count as not drawn.
TEST_P(RowLook, BranchLinesAndButtonFramesStandOut)
{
    const QImage Image = Shot(Tree.Find("Last"));
    const QRgb Back = Role(QPalette::Base).rgb();
    std::vector<double> Drawn;
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNextVisible(Node)) {
        const QRect Cell = Tree.GetDisplayRect(Node);
        for (int Y = Cell.top(); Y <= Cell.bottom(); ++Y)
            for (int X = 0; X < Cell.left(); ++X)
                if (const double Against = Contrast(Image.pixel(X, Y), Back); Against > 1.1)
                    Drawn.push_back(Against);
    }
    ASSERT_FALSE(Drawn.empty());
    std::nth_element(Drawn.begin(), Drawn.begin() + Drawn.size() / 2, Drawn.end());
    EXPECT_GE(Drawn[Drawn.size() / 2], 3.0) << "the median of " << Drawn.size() << " pixels drawn";
}

TEST_P(RowLook, CaptionsHaveThePalettesContrast)
{
    const PVirtualNode Node = Tree.Find("Plain");
    for (const bool Selected : {false, true}) {
        const QImage Image = Shot(Selected ? Node : Tree.Find("Last"));
        const QColor Background = Role(Selected ? QPalette::Highlight : QPalette::Base);
        const QColor Text = Role(Selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect Caption = CaptionRect(Node);
        // The style may shade the selection a little (Fusion does), but not away from its colour.
        EXPECT_LT(Contrast(Behind(Image, Caption), Background.rgb()), 1.05) << (Selected ? "selected" : "");
        // Glyphs are smoothed at their edges; their stems come close to the text colour.
        EXPECT_GE(Peak(Image, Caption.adjusted(3, 2, -3, -2), Background.rgb()), 0.8 * Contrast(Text, Background))
            << (Selected ? "selected" : "");
    }
}

TEST_P(RowLook, TheFocusFrameStandsOutFromTheSelection)
{
    const PVirtualNode Node = Tree.Find("Plain");
    const QImage Focused = Shot(Node);
    Tree.clearFocus();
    const QImage Unfocused = Tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect Cell = Tree.GetDisplayRect(Node);
    // The frame is whatever the focus adds to the row.
    EXPECT_GE(Difference(Focused.copy(Cell), Unfocused.copy(Cell)), 3.0);
}

TEST_P(RowLook, CutCaptionsAreDimmedButReadable)
{
    const PVirtualNode Cut = Tree.Find("Cut"), Plain = Tree.Find("Plain");
    for (const bool Selected : {false, true}) {
        SCOPED_TRACE(Selected ? "selected" : "not selected");
        const QImage CutShot = Shot(Selected ? Cut : Tree.Find("Last"));
        const QImage PlainShot = Shot(Selected ? Plain : Tree.Find("Last"));
        const QRect CutCaption = CaptionRect(Cut), PlainCaption = CaptionRect(Plain);
        const QRgb Back = Behind(CutShot, CutCaption);
        const double CutPeak = Peak(CutShot, CutCaption.adjusted(3, 2, -3, -2), Back);
        EXPECT_GE(CutPeak, 3.0);
        // Dimmed: less contrast than a plain caption, or where the palette leaves no room for
        // less, drawn differently.
        const double PlainPeak = Peak(PlainShot, PlainCaption.adjusted(3, 2, -3, -2), Back);
        Tree.Caption(Plain) = Tree.Text(Cut);
        const QImage Same = Shot(Selected ? Plain : Tree.Find("Last"));
        const bool DrawnAlike = CutShot.copy(CutCaption) == Same.copy(CaptionRect(Plain));
        Tree.Caption(Plain) = QStringLiteral("Plain");
        EXPECT_TRUE(CutPeak < PlainPeak * 0.8 || !DrawnAlike) << CutPeak << " against " << PlainPeak;
    }
}

// Boxes are copied from images of their looks: the copy must be the box drawn in place, over
// a background that would show through anything left unpainted, and a changed palette must
// not be served an image of the old one.
TEST_P(RowLook, CheckBoxesCopiedAreTheBoxesDrawn)
{
    const QRect Box(QPoint(7, 5), Tree.CheckBoxRect(Tree.Find("Plain")).size());
    const auto Background = [] {
        QImage Image(40, 32, QImage::Format_RGB32);
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                Image.setPixel(X, Y, (X + Y) % 2 ? 0xff2060a0 : 0xffe0c040);
        return Image;
    };
    const auto Drawn = [&](const QStyleOptionViewItem& Row, TCheckState State, const QColor& Behind,
                           TCheckBoxImages* Images) {
        QImage Image = Background();
        QPainter Painter(&Image);
        if (Images)
            Images->Paint(Painter, Row, Box, State, Behind, &Tree);
        else
            PaintCheckBox(Painter, Row, Box, State, Behind, &Tree);
        return Image;
    };
    QStyleOptionViewItem Base;
    Base.initFrom(Tree.viewport());
    const QStyle::State Enabled = QStyle::State_Enabled | QStyle::State_Active;
    const QStyle::State States[] = {Enabled, Enabled | QStyle::State_MouseOver, Enabled | QStyle::State_Selected,
                                    QStyle::State_None};
    TCheckBoxImages Images;
    for (const QStyle::State RowState : States)
        for (const TCheckState Check : {csUncheckedNormal, csCheckedNormal, csMixedNormal})
            for (const QPalette::ColorRole Behind : {QPalette::Base, QPalette::Highlight}) {
                QStyleOptionViewItem Row = Base;
                Row.state = RowState;
                const QColor Colour = Row.palette.color(Behind);
                const QImage Direct = Drawn(Row, Check, Colour, nullptr);
                EXPECT_EQ(Drawn(Row, Check, Colour, &Images), Direct) << "first, state " << RowState << " box " << Check;
                EXPECT_EQ(Drawn(Row, Check, Colour, &Images), Direct) << "again, state " << RowState << " box " << Check;
                Row.palette.setColor(QPalette::Base, Row.palette.color(QPalette::Base).darker(130));
                Row.palette.setColor(QPalette::Text, Row.palette.color(QPalette::Text).lighter(130));
                EXPECT_EQ(Drawn(Row, Check, Colour, &Images), Drawn(Row, Check, Colour, nullptr))
                    << "new palette, state " << RowState << " box " << Check;
            }
}

// At 1.5 and 2 device pixels a pixel, the outline is the box's outermost device pixels: met
// from outside, a box starts with its outline, not with a band of the style's own frame.
TEST_P(RowLook, CheckBoxOutlinesAreSingleAtEveryRatio)
{
    QStyleOptionViewItem Row;
    Row.initFrom(Tree.viewport());
    Row.state = QStyle::State_Enabled | QStyle::State_Active;
    const QRect Box(QPoint(7, 5), Tree.CheckBoxRect(Tree.Find("Plain")).size());
    for (const qreal Ratio : {1.0, 1.5, 2.0})
        for (const QPalette::ColorRole BehindRole : {QPalette::Base, QPalette::Highlight})
            for (const TCheckState Check : {csUncheckedNormal, csCheckedNormal, csMixedNormal}) {
                SCOPED_TRACE(::testing::Message() << "ratio " << Ratio << (BehindRole == QPalette::Highlight ? ", selected" : "")
                                                  << ", box " << Check);
                const QColor Behind = Row.palette.color(BehindRole);
                QImage Image((QSizeF(40, 32) * Ratio).toSize(), QImage::Format_RGB32);
                Image.setDevicePixelRatio(Ratio);
                Image.fill(Behind);
                {
                    QPainter Painter(&Image);
                    TCheckBoxImages().Paint(Painter, Row, Box, Check, Behind, &Tree);
                }
                const TCheckBoxColours Colours = CheckBoxColours(Row, Behind);
                const QPoint Middle = (QRectF(Box).center() * Ratio).toPoint();
                const QPoint Inward[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                const QPoint Outside[4] = {{0, Middle.y()}, {Image.width() - 1, Middle.y()}, {Middle.x(), 0}, {Middle.x(), Image.height() - 1}};
                for (int Side = 0; Side < 4; ++Side) {
                    QPoint At = Outside[Side];
                    while (Image.rect().contains(At) && Image.pixel(At) == Behind.rgb())
                        At += Inward[Side];
                    ASSERT_TRUE(Image.rect().contains(At)) << "side " << Side;
                    EXPECT_GE(Contrast(Image.pixel(At), Colours.Inside.rgb()), 3.0) << "side " << Side << " at " << At.x() << "," << At.y();
                    EXPECT_GE(Contrast(Image.pixel(At), Behind.rgb()), 3.0) << "side " << Side << " at " << At.x() << "," << At.y();
                }
            }
}

// The last row of a deep chain, focused by End, at 1.5 and 2 device pixels a pixel with the
// viewport's edge on a whole device pixel and between two: its caption, cut or whole, stops
// short of the vertical scroll bar, and the focus frame's far side shows beside the bar.
TEST_P(RowLook, TheFocusedCaptionEndsBesideTheScrollBar)
{
    for (const QString& Caption : {QStringLiteral("end"), QStringLiteral("the end of a chain whose caption the cell cuts")})
        for (const qreal Ratio : {1.5, 2.0})
            for (const int Width : {300, 301}) {
                SCOPED_TRACE(::testing::Message() << Caption.toStdString() << ", ratio " << Ratio << ", width " << Width);
                TCaptionTree Chain;
                Chain.setStyle(FStyle.get());
                Chain.setPalette(Tree.palette());
                Chain.TreeOptions.MiscOptions += toCheckSupport;
                PVirtualNode Node = nullptr;
                for (int Level = 0; Level < 60; ++Level)
                    Node = Chain.Add(Node, Level + 1 < 60 ? QString::number(Level) : Caption);
                Chain.FullExpand();
                Chain.resize(Width, 200);
                Chain.show();
                Chain.activateWindow();
                Chain.setFocus();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&Chain));
                QTest::keyClick(Chain.viewport(), Qt::Key_End);
                ASSERT_EQ(Chain.FocusedNode(), Node);

                QImage Image((QSizeF(Chain.size()) * Ratio).toSize(), QImage::Format_RGB32);
                Image.setDevicePixelRatio(Ratio);
                Chain.render(&Image);
                // The device pixels wholly inside the viewport's last logical pixel, in the
                // middle of the focused row.
                const QRect Cell = Chain.GetDisplayRect(Node).translated(Chain.viewport()->mapTo(&Chain, QPoint(0, 0)));
                const int Edge = int(std::ceil((Cell.right() + 1) * Ratio)) - 1;
                const QRgb Highlight = Role(QPalette::Highlight).rgb(), Frame = Role(QPalette::HighlightedText).rgb();
                bool FrameShows = false;
                for (int Y = int(std::ceil(Cell.top() * Ratio)) + 3; Y < int((Cell.bottom() + 1) * Ratio) - 3; ++Y)
                    for (int X = Edge - int(std::ceil(2 * Ratio)); X < Edge; ++X) {
                        const QRgb Pixel = Image.pixel(X, Y) & 0xffffff;
                        EXPECT_TRUE(Pixel == (Highlight & 0xffffff) || Pixel == (Frame & 0xffffff))
                            << "a caption's pixel at " << X << "," << Y << ": " << std::hex << Pixel;
                        FrameShows = FrameShows || Pixel == (Frame & 0xffffff);
                    }
                EXPECT_TRUE(FrameShows);
            }
}

INSTANTIATE_TEST_SUITE_P(StylesAndPalettes, RowLook,
                         ::testing::Values(TLook{"Fusion", TPalette::Standard}, TLook{"Fusion", TPalette::Dark},
                                           TLook{"Fusion", TPalette::Desktop}, TLook{"Windows", TPalette::Standard},
                                           TLook{"Windows", TPalette::Dark}, TLook{"Windows", TPalette::Desktop}),
                         [](const auto& Info) { return std::string(Info.param.Style) + PaletteName(Info.param.Palette); });
