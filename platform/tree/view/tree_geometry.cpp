// TTreeGeometry: everything computed from the nodes on demand; nothing per row is kept but
// the captions shaped lately.
#include "platform/tree/view/tree_geometry.h"

#include "platform/tree/view/row_source.h"

#include <QAbstractScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSinglePointEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Coordinates further out than this are not drawn or hit; they only arise for rows and levels
// far outside the viewport.
constexpr std::int64_t CoordinateLimit = INT_MAX / 4;

// Free pixels above and below a row's check box.
constexpr int BoxRoom = 2;

int Clamped(std::int64_t Value) { return int(std::clamp<std::int64_t>(Value, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

TTreeGeometry::TTreeGeometry(QAbstractScrollArea& View, const TNodeStore& Store, TRowSource& Source)
    : FView(View), FStore(Store), FSource(Source)
{
}

void TTreeGeometry::UpdateMetrics()
{
    QStyle* Style = FView.style();
    QStyleOptionViewItem Option;
    Option.initFrom(&FView);
    Option.direction = Qt::LeftToRight;  // cells are laid out left to right, then mirrored
    Option.font = FView.font();
    Option.fontMetrics = FView.fontMetrics();
    Option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    Option.text = QStringLiteral("Xg");
    Option.checkState = Qt::Checked;
    Option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Rows leave room above and below their boxes, as the platforms' own lists do: the styles'
    // item size fits the box exactly, and boxes in adjacent rows would touch.
    const int BoxHeight = Style->pixelMetric(QStyle::PM_IndicatorHeight, &Option, &FView);
    FRowHeight = std::max({1, BoxHeight + 2 * BoxRoom,
                           Style->sizeFromContents(QStyle::CT_ItemViewItem, &Option, QSize(), &FView).height()});
    FIndent = std::max(1, Style->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, &FView));
    // A cell's parts, measured once on a wide cell: every row's cell is laid out alike.
    constexpr int Wide = 1 << 20;
    Option.rect = QRect(0, 0, Wide, FRowHeight);
    FBoxInCell = Style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, &FView);
    FCaptionOffset[1] = Style->subElementRect(QStyle::SE_ItemViewItemText, &Option, &FView).left();
    Option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    FCaptionOffset[0] = Style->subElementRect(QStyle::SE_ItemViewItemText, &Option, &FView).left();
    FTextMargin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &FView) + 1;
    FView.verticalScrollBar()->setSingleStep(1);
    FView.horizontalScrollBar()->setSingleStep(FIndent);
}

int TTreeGeometry::RowsInViewport() const { return std::max(1, FView.viewport()->height() / FRowHeight); }

std::uint32_t TTreeGeometry::TopRow() const
{
    return std::uint32_t(std::max(0, FView.verticalScrollBar()->value()));
}

// The horizontal range follows the deepest rows in the viewport, so far down a deep chain the
// view scrolls as far right as those rows need, and no further.
void TTreeGeometry::UpdateScrollBars()
{
    if (FInScrollBarUpdate || FSource.IsUpdating())
        return;
    const QScopedValueRollback Updating(FInScrollBarUpdate, true);  // a caption's handler may throw
    const int Page = RowsInViewport();
    const std::uint32_t Rows = FStore.VisibleCount();
    QScrollBar* Vertical = FView.verticalScrollBar();
    Vertical->setPageStep(Page);
    Vertical->setRange(0, int(std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(0, std::int64_t(Rows) - Page))));

    // Rows that would show without the horizontal bar count too, or the bar could come and
    // go with the row it uncovers. They are the same rows whether the bar shows or not: the
    // viewport's height as if no bar showed. (Counting a bar's height more while it is hidden
    // could take in one row more, and that row's bar then took it away again, over and over:
    // each change of the bar's range queues the next.)
    QScrollBar* Horizontal = FView.horizontalScrollBar();
    const int Width = FView.viewport()->width();
    const std::int64_t Counted = std::min<std::int64_t>(
        std::max(0, FView.maximumViewportSize().height()) / FRowHeight + 2,
        std::int64_t(Rows) - std::int64_t(TopRow()));  // never a step past the last row
    std::int64_t Content = 0;
    PVirtualNode Node = FStore.NodeAtRow(TopRow());
    for (std::int64_t Row = 0; Node && Row < Counted; ++Row) {
        Content = std::max(Content, ContentRight(Node, Content));
        if (Row + 1 < Counted)
            Node = FStore.NextVisible(Node);
    }
    Horizontal->setPageStep(Width);
    Horizontal->setRange(0, int(std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(0, Content - Width))));
}

void TTreeGeometry::ScrollToRow(std::uint32_t Row)
{
    FView.verticalScrollBar()->setValue(int(std::min<std::uint32_t>(Row, INT_MAX)));
}

TRowLayout TTreeGeometry::LayoutOf(std::uint32_t Level, std::int64_t RowFromTop) const
{
    const std::int64_t Y = RowFromTop * FRowHeight;
    const std::int64_t X = std::int64_t(Level) * FIndent - FView.horizontalScrollBar()->value();
    if (Y < -CoordinateLimit || Y > CoordinateLimit || X < -CoordinateLimit || X > CoordinateLimit)
        return {};
    const int Width = FView.viewport()->width();
    TRowLayout Layout;
    Layout.Row = QRect(0, int(Y), Width, FRowHeight);
    Layout.Button = QRect(int(X), int(Y), FIndent, FRowHeight);
    const int CellLeft = Clamped(X + FIndent);
    Layout.Cell = QRect(CellLeft, int(Y), std::max(Width - CellLeft, FIndent), FRowHeight);
    return Layout;
}

std::int64_t TTreeGeometry::RowFromTop(PVirtualNode Node) const
{
    return std::int64_t(FStore.RowOf(Node)) - std::int64_t(TopRow());
}

QRect TTreeGeometry::Mirrored(const QRect& Rect) const
{
    return QStyle::visualRect(FView.layoutDirection(), FView.viewport()->rect(), Rect);
}

QPoint TTreeGeometry::Mirrored(const QPoint& Point) const
{
    return QStyle::visualPos(FView.layoutDirection(), FView.viewport()->rect(), Point);
}

QRect TTreeGeometry::BoxIn(PVirtualNode Node, const QRect& Cell) const
{
    return FSource.ShowsCheckBox(Node) ? FBoxInCell.translated(Cell.topLeft()) : QRect();
}

QRect TTreeGeometry::CaptionIn(PVirtualNode Node, const QRect& Cell) const
{
    const int Offset = FCaptionOffset[!BoxIn(Node, Cell).isNull()];
    return QRect(Cell.left() + Offset, Cell.top(), std::max(0, Cell.width() - Offset), Cell.height());
}

// A caption reaches as far as it is long, or as half the viewport shows of a long one (the
// rest is elided). Measuring it is skipped when even all it could need stays within Known.
std::int64_t TTreeGeometry::ContentRight(PVirtualNode Node, std::int64_t Known) const
{
    const std::int64_t CaptionLeft =
        std::int64_t(Node->Level + 1) * FIndent + FCaptionOffset[FSource.ShowsCheckBox(Node)];
    const std::int64_t Shown = std::max(FView.viewport()->width() / 2, 4 * FIndent);
    if (CaptionLeft + Shown <= Known)
        return Known;
    const std::int64_t Caption = CaptionWidth(Node, FSource.DisplayText(Node)) + 2 * FTextMargin;
    return CaptionLeft + std::min(Caption, Shown);
}

int TTreeGeometry::CaptionWidth(PVirtualNode Node, const QString& Text) const
{
    return FShapedCaptions.Width(Node, Text, FView.font(), FView.viewport());
}

PVirtualNode TTreeGeometry::NodeAt(const QPoint& ViewportPos) const
{
    const std::int64_t Y = ViewportPos.y();
    const std::int64_t Offset = Y >= 0 ? Y / FRowHeight : -((-Y + FRowHeight - 1) / FRowHeight);
    const std::int64_t Row = std::int64_t(TopRow()) + Offset;
    if (Row < 0 || Row >= std::int64_t(FStore.VisibleCount()))
        return nullptr;
    return FStore.NodeAtRow(std::uint32_t(Row));
}

QPoint TTreeGeometry::PixelAt(const QSinglePointEvent& Event) const
{
    const QWidget* Viewport = FView.viewport();
    const QPointF InWindow = Viewport->mapFrom(Viewport->window(), Event.scenePosition());
    // An event made without a window position (a synthesized one) holds the local one there,
    // which lies the viewport's offset away.
    const QPointF Off = InWindow - Event.position();
    const bool Rounded = std::abs(Off.x()) <= 0.5 && std::abs(Off.y()) <= 0.5;
    return PixelAt(Rounded ? InWindow : Event.position());
}

QRect TTreeGeometry::DisplayRect(PVirtualNode Node) const
{
    if (!FStore.IsVisible(Node))
        return {};
    return Mirrored(LayoutOf(Node->Level, RowFromTop(Node)).Cell);
}

QRect TTreeGeometry::CheckBoxRect(PVirtualNode Node) const
{
    if (!FStore.IsVisible(Node))
        return {};
    const QRect Cell = LayoutOf(Node->Level, RowFromTop(Node)).Cell;
    return Cell.isEmpty() ? QRect() : Mirrored(BoxIn(Node, Cell));
}

QRect TTreeGeometry::ButtonRect(PVirtualNode Node) const
{
    if (!FStore.IsVisible(Node) || !Node->FirstChild)
        return {};
    return Mirrored(LayoutOf(Node->Level, RowFromTop(Node)).Button);
}

void TTreeGeometry::ScrollIntoView(PVirtualNode Node)
{
    if (!FStore.IsVisible(Node))
        return;
    const std::uint32_t Row = FStore.RowOf(Node);
    const std::uint32_t Top = TopRow();
    const int Page = RowsInViewport();
    if (Row < Top)
        ScrollToRow(Row);
    else if (Row >= Top + std::uint32_t(Page))
        ScrollToRow(Row - std::uint32_t(Page) + 1);
    UpdateScrollBars();  // the horizontal range of the rows now shown

    // The node's button, box and the start of its caption, as far as the viewport holds them.
    QScrollBar* Horizontal = FView.horizontalScrollBar();
    const std::int64_t Width = FView.viewport()->width();
    const std::int64_t ButtonLeft = std::int64_t(Node->Level) * FIndent;
    const std::int64_t Right = ContentRight(Node);
    std::int64_t Value = Horizontal->value();
    if (Right - Value > Width)
        Value = Right - Width;
    if (ButtonLeft < Value)
        Value = ButtonLeft;
    Horizontal->setValue(int(std::min<std::int64_t>(Value, INT_MAX)));
}

void TTreeGeometry::ScrollChildrenIntoView(PVirtualNode Node)
{
    PVirtualNode Last = Node;
    while (FStore.Expanded(Last))
        Last = FStore.LastChild(Last);
    const std::uint32_t First = FStore.RowOf(Node);
    const std::uint32_t LastRow = FStore.RowOf(Last);
    const std::uint32_t Page = std::uint32_t(RowsInViewport());
    if (LastRow >= TopRow() + Page)
        ScrollToRow(std::min(First, LastRow - Page + 1));
}
