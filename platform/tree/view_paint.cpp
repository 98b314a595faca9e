// TVirtualStringTree's painting: only the rows in the viewport, each drawn with the style's own
// primitives (branch lines and buttons, selection and hover, check boxes, focus) and the
// caption elided to its cell.
#include "virtual_string_tree.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <vector>

void TVirtualStringTree::paintEvent(QPaintEvent* Event)
{
    if (FUpdateCount > 0)
        return;  // the tree is being changed: only the background until the bracket closes
    QPainter Painter(viewport());
    // Stepping past the last row would walk up to the root looking for one more, so the
    // rows shown are counted out first.
    const std::uint32_t Top = TopRow();
    const int Rows = int(std::min<std::int64_t>(viewport()->height() / FRowHeight + 1,
                                                std::int64_t(VisibleCount()) - std::int64_t(Top)));
    PVirtualNode Node = NodeAtRow(Top);

    // The ancestors a row's branch lines need, for the indentation columns in the viewport
    // only: Path[c] is the node at level FirstColumn + c on the current row's way up. Row to
    // row it only changes at the row's own level, so one walk up serves the whole paint.
    const std::uint32_t FirstColumn = std::uint32_t(horizontalScrollBar()->value() / FIndent);
    const std::uint32_t Columns = std::uint32_t(viewport()->width() / FIndent + 2);
    std::vector<PVirtualNode> Path(Columns, nullptr);
    for (PVirtualNode Up = Node; Up && !FStore.IsRoot(Up) && Up->Level >= FirstColumn; Up = FStore.Parent(Up))
        if (Up->Level < FirstColumn + Columns)
            Path[Up->Level - FirstColumn] = Up;

    // What every row's drawing starts from.
    QStyleOptionViewItem Base;
    Base.initFrom(viewport());
    // Rows are not objects of their own: a style that animates state changes per style object
    // (the Windows one) would carry one row's check box over into another's.
    Base.styleObject = nullptr;
    Base.direction = layoutDirection();
    Base.font = font();
    Base.fontMetrics = fontMetrics();
    Base.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    Base.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    if (!hasFocus())
        Base.state &= ~QStyle::State_HasFocus;
    Painter.setFont(font());

    const QRect Dirty = Event->rect();
    for (int Row = 0; Node && Row < Rows; ++Row) {
        const int Y = Row * FRowHeight;
        if (Y < Dirty.bottom() + 1 && Y + FRowHeight > Dirty.top())
            PaintRow(Painter, Node, Row, Path.data(), FirstColumn, Columns, Base);
        if (Row + 1 == Rows)
            break;
        Node = FStore.NextVisible(Node);
        if (Node && Node->Level >= FirstColumn && Node->Level < FirstColumn + Columns)
            Path[Node->Level - FirstColumn] = Node;
    }

    if (!FDropPlace.Indicator.isNull()) {
        QStyleOption Option;
        Option.initFrom(viewport());
        Option.rect = FDropPlace.Indicator;
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &Option, &Painter, this);
    }
}

void TVirtualStringTree::PaintRow(QPainter& Painter, PVirtualNode Node, std::int64_t RowFromTop,
                                  const PVirtualNode* Path, std::uint32_t FirstColumn, std::uint32_t Columns,
                                  const QStyleOptionViewItem& Base)
{
    const TRowLayout Layout = LayoutOf(Node->Level, RowFromTop);
    if (Layout.Row.isNull())
        return;
    const bool Hot = FHover.y() >= Layout.Row.top() && FHover.y() <= Layout.Row.bottom();
    const bool Selected = Node == FFocused;
    QStyleOptionViewItem Option = Base;
    Option.state &= ~QStyle::State_HasFocus;
    if (Selected)
        Option.state |= QStyle::State_Selected;
    if (Hot)
        Option.state |= QStyle::State_MouseOver;

    // The row's background: a selected row is highlighted across its indentation too.
    Option.rect = Layout.Row;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &Option, &Painter, this);

    // The branch column of each ancestor carries its line down when it has a sibling below;
    // the node's own column has the connector and, for a parent, the button.
    QStyleOption Branch = Base;
    const int Scrolled = horizontalScrollBar()->value();
    const std::uint32_t LastColumn = std::min<std::uint32_t>(Node->Level, FirstColumn + Columns - 1);
    for (std::uint32_t Column = FirstColumn; Column <= LastColumn; ++Column) {
        const int Left = int(std::int64_t(Column) * FIndent - Scrolled);
        Branch.rect = Mirrored(QRect(Left, Layout.Row.top(), FIndent, FRowHeight));
        Branch.state = Base.state & ~QStyle::State_HasFocus;
        if (Column == Node->Level) {
            Branch.state |= QStyle::State_Item;
            if (Node->NextSibling)
                Branch.state |= QStyle::State_Sibling;
            if (Node->FirstChild)
                Branch.state |= QStyle::State_Children;
            if (FStore.Expanded(Node))
                Branch.state |= QStyle::State_Open;
            if (Hot)
                Branch.state |= QStyle::State_MouseOver;
        } else if (const PVirtualNode Ancestor = Path[Column - FirstColumn]; Ancestor && Ancestor->NextSibling) {
            Branch.state |= QStyle::State_Sibling;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &Branch, &Painter, this);
    }

    // The cell: selection and hover, the check box, the caption, the focus. A selected cell is
    // on the highlight whatever the style draws there: its caption is drawn in the highlight's
    // text colour, and the Windows styles leave the cell plain outside Qt's own item views.
    const QPalette::ColorGroup Group = !(Base.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (Base.state & QStyle::State_Active)  ? QPalette::Normal
                                                                              : QPalette::Inactive;
    Option.rect = Mirrored(Layout.Cell);
    if (Selected)
        Painter.fillRect(Option.rect, Base.palette.brush(Group, QPalette::Highlight));
    style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &Option, &Painter, this);
    if (const QRect Box = BoxIn(Node, Layout.Cell); !Box.isNull()) {
        QStyleOptionViewItem Check = Option;
        Check.rect = Mirrored(Box);
        Check.state |= Node->CheckState == csCheckedNormal ? QStyle::State_On
                       : Node->CheckState == csMixedNormal ? QStyle::State_NoChange
                                                           : QStyle::State_Off;
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Check, &Painter, this);
    }
    const QRect Caption = Mirrored(CaptionIn(Node, Layout.Cell));
    const QRect TextRect = Caption.adjusted(FTextMargin, 0, -FTextMargin, 0);
    if (Node->CutMark && !Selected)  // cut and not yet pasted: dimmed
        Painter.setPen(Base.palette.color(QPalette::Disabled, QPalette::Text));
    else
        Painter.setPen(Base.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
    Painter.drawText(TextRect, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)),
                     Base.fontMetrics.elidedText(DisplayText(Node), Qt::ElideRight, TextRect.width()));
    if (Selected && (Base.state & QStyle::State_HasFocus)) {
        QStyleOptionFocusRect Focus;
        Focus.QStyleOption::operator=(Option);
        Focus.rect = Caption;
        Focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        Focus.backgroundColor = Base.palette.color(Group, QPalette::Highlight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Painter, this);
    }
}
