// TVirtualStringTree's layout: row metrics, scroll ranges and geometry, all computed from the
// nodes on demand. Rows are uniform, so row N sits at N row heights; the vertical scroll bar
// counts rows (its value is the top row), which keeps any number of rows within an int.
#include "virtual_string_tree.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>

namespace {

// A row shows a few dozen characters; a caption of millions would stall every paint for
// seconds. Rows get the head of such a caption (never half of a surrogate pair); the node
// keeps all of it.
constexpr qsizetype MaxDisplayLength = 4096;

// Coordinates further out than this are not drawn or hit; they only arise for rows and levels
// far outside the viewport.
constexpr std::int64_t CoordinateLimit = INT_MAX / 4;

int Clamped(std::int64_t Value) { return int(std::clamp<std::int64_t>(Value, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

QString TVirtualStringTree::DisplayText(PVirtualNode Node)
{
    QString Caption = Text(Node);
    if (Caption.size() <= MaxDisplayLength)
        return Caption;
    const qsizetype Keep = Caption.at(MaxDisplayLength - 1).isHighSurrogate() ? MaxDisplayLength - 1 : MaxDisplayLength;
    Caption.truncate(Keep);
    return Caption;
}

void TVirtualStringTree::UpdateMetrics()
{
    QStyleOptionViewItem Option;
    Option.initFrom(this);
    Option.direction = Qt::LeftToRight;  // cells are laid out left to right, then mirrored
    Option.font = font();
    Option.fontMetrics = fontMetrics();
    Option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    Option.text = QStringLiteral("Xg");
    Option.checkState = Qt::Checked;
    Option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    FRowHeight = std::max(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &Option, QSize(), this).height());
    FIndent = std::max(1, style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this));
    // A cell's parts, measured once on a wide cell: every row's cell is laid out alike.
    constexpr int Wide = 1 << 20;
    Option.rect = QRect(0, 0, Wide, FRowHeight);
    FBoxInCell = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, this);
    FCaptionOffset[1] = style()->subElementRect(QStyle::SE_ItemViewItemText, &Option, this).left();
    Option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    FCaptionOffset[0] = style()->subElementRect(QStyle::SE_ItemViewItemText, &Option, this).left();
    FTextMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(FIndent);
}

int TVirtualStringTree::RowsInViewport() const { return std::max(1, viewport()->height() / FRowHeight); }

std::uint32_t TVirtualStringTree::TopRow() const { return std::uint32_t(std::max(0, verticalScrollBar()->value())); }

void TVirtualStringTree::Refresh()
{
    ForgetRows();  // whatever changed, rows looked up before may have moved
    if (FUpdateCount > 0)
        return;
    UpdateScrollBars();
    viewport()->update();
}

// The vertical range is the rows; the horizontal one follows the deepest rows in the viewport,
// so far down a deep chain the view scrolls as far right as those rows need, and no further.
void TVirtualStringTree::UpdateScrollBars()
{
    if (FInScrollBarUpdate || FUpdateCount > 0)
        return;
    FInScrollBarUpdate = true;
    const int Page = RowsInViewport();
    const std::uint32_t Rows = VisibleCount();
    QScrollBar* Vertical = verticalScrollBar();
    Vertical->setPageStep(Page);
    Vertical->setRange(0, int(std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(0, std::int64_t(Rows) - Page))));

    // Rows that would show without the horizontal bar count too, or the bar could come and
    // go with the row it uncovers.
    const int Width = viewport()->width();
    const std::int64_t Counted = std::min<std::int64_t>(
        (viewport()->height() + horizontalScrollBar()->sizeHint().height()) / FRowHeight + 2,
        std::int64_t(Rows) - std::int64_t(TopRow()));  // never a step past the last row
    std::int64_t Content = 0;
    PVirtualNode Node = NodeAtRow(TopRow());
    for (std::int64_t Row = 0; Node && Row < Counted; ++Row) {
        Content = std::max(Content, ContentRight(Node, Content));
        if (Row + 1 < Counted)
            Node = FStore.NextVisible(Node);
    }
    QScrollBar* Horizontal = horizontalScrollBar();
    Horizontal->setPageStep(Width);
    Horizontal->setRange(0, int(std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(0, Content - Width))));
    FInScrollBarUpdate = false;
}

void TVirtualStringTree::ScrollToRow(std::uint32_t Row)
{
    verticalScrollBar()->setValue(int(std::min<std::uint32_t>(Row, INT_MAX)));
}

TVirtualStringTree::TRowLayout TVirtualStringTree::LayoutOf(std::uint32_t Level, std::int64_t RowFromTop) const
{
    const std::int64_t Y = RowFromTop * FRowHeight;
    const std::int64_t X = std::int64_t(Level) * FIndent - horizontalScrollBar()->value();
    if (Y < -CoordinateLimit || Y > CoordinateLimit || X < -CoordinateLimit || X > CoordinateLimit)
        return {};
    const int Width = viewport()->width();
    TRowLayout Layout;
    Layout.Row = QRect(0, int(Y), Width, FRowHeight);
    Layout.Button = QRect(int(X), int(Y), FIndent, FRowHeight);
    const int CellLeft = Clamped(X + FIndent);
    Layout.Cell = QRect(CellLeft, int(Y), std::max(Width - CellLeft, FIndent), FRowHeight);
    return Layout;
}

std::int64_t TVirtualStringTree::RowFromTop(PVirtualNode Node) const
{
    return std::int64_t(RowOf(Node)) - std::int64_t(TopRow());
}

QRect TVirtualStringTree::Mirrored(const QRect& Rect) const
{
    return QStyle::visualRect(layoutDirection(), viewport()->rect(), Rect);
}

QPoint TVirtualStringTree::Mirrored(const QPoint& Point) const
{
    return QStyle::visualPos(layoutDirection(), viewport()->rect(), Point);
}

QRect TVirtualStringTree::BoxIn(PVirtualNode Node, const QRect& Cell) const
{
    auto* Self = const_cast<TVirtualStringTree*>(this);  // a node's first look initialises it
    return Self->ShowsCheckBox(Node) ? FBoxInCell.translated(Cell.topLeft()) : QRect();
}

QRect TVirtualStringTree::CaptionIn(PVirtualNode Node, const QRect& Cell) const
{
    const int Offset = FCaptionOffset[!BoxIn(Node, Cell).isNull()];
    return QRect(Cell.left() + Offset, Cell.top(), std::max(0, Cell.width() - Offset), Cell.height());
}

// Where the node's row needs the content to reach: its caption, or as much of a long one as
// half the viewport shows (the rest is elided), in unscrolled left-to-right coordinates.
// Measuring the caption is skipped when even all it could need stays within Known.
std::int64_t TVirtualStringTree::ContentRight(PVirtualNode Node, std::int64_t Known)
{
    const std::int64_t CaptionLeft = std::int64_t(Node->Level + 1) * FIndent + FCaptionOffset[ShowsCheckBox(Node)];
    const std::int64_t Shown = std::max(viewport()->width() / 2, 4 * FIndent);
    if (CaptionLeft + Shown <= Known)
        return Known;
    const std::int64_t Caption = fontMetrics().horizontalAdvance(DisplayText(Node)) + 2 * FTextMargin;
    return CaptionLeft + std::min(Caption, Shown);
}

PVirtualNode TVirtualStringTree::GetNodeAt(const QPoint& ViewportPos) const
{
    const std::int64_t Y = ViewportPos.y();
    const std::int64_t Offset = Y >= 0 ? Y / FRowHeight : -((-Y + FRowHeight - 1) / FRowHeight);
    const std::int64_t Row = std::int64_t(TopRow()) + Offset;
    if (Row < 0 || Row >= std::int64_t(VisibleCount()))
        return nullptr;
    return NodeAtRow(std::uint32_t(Row));
}

QRect TVirtualStringTree::GetDisplayRect(PVirtualNode Node) const
{
    if (!IsVisible(Node))
        return {};
    return Mirrored(LayoutOf(Node->Level, RowFromTop(Node)).Cell);
}

QRect TVirtualStringTree::CheckBoxRect(PVirtualNode Node) const
{
    if (!IsVisible(Node))
        return {};
    const QRect Cell = LayoutOf(Node->Level, RowFromTop(Node)).Cell;
    return Cell.isEmpty() ? QRect() : Mirrored(BoxIn(Node, Cell));
}

QRect TVirtualStringTree::ButtonRect(PVirtualNode Node) const
{
    if (!IsVisible(Node) || !Node->FirstChild)
        return {};
    return Mirrored(LayoutOf(Node->Level, RowFromTop(Node)).Button);
}

void TVirtualStringTree::InvalidateNode(PVirtualNode Node)
{
    if (FUpdateCount > 0 || !IsVisible(Node))
        return;
    const std::int64_t Row = RowFromTop(Node);
    if (Row >= 0 && Row <= RowsInViewport())
        viewport()->update(LayoutOf(Node->Level, Row).Row);
}

void TVirtualStringTree::ScrollIntoView(PVirtualNode Node)
{
    if (!IsVisible(Node))
        return;
    const std::uint32_t Row = RowOf(Node);
    const std::uint32_t Top = TopRow();
    const int Page = RowsInViewport();
    if (Row < Top)
        ScrollToRow(Row);
    else if (Row >= Top + std::uint32_t(Page))
        ScrollToRow(Row - std::uint32_t(Page) + 1);
    UpdateScrollBars();  // the horizontal range of the rows now shown

    // The node's button, box and the start of its caption, as far as the viewport holds them.
    const std::int64_t Width = viewport()->width();
    const std::int64_t ButtonLeft = std::int64_t(Node->Level) * FIndent;
    const std::int64_t Right = ContentRight(Node);
    std::int64_t Value = horizontalScrollBar()->value();
    if (Right - Value > Width)
        Value = Right - Width;
    if (ButtonLeft < Value)
        Value = ButtonLeft;
    horizontalScrollBar()->setValue(int(std::min<std::int64_t>(Value, INT_MAX)));
}
