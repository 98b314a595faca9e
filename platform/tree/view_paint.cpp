// TVirtualStringTree's painting: only the rows in the viewport, each drawn with the style's own
// primitives (branch lines and buttons, the item cell with its check box, selection and focus).
#include "virtual_string_tree.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <vector>

void TVirtualStringTree::paintEvent(QPaintEvent* Event)
{
    if (FUpdateCount > 0)
        return;  // the tree is being changed: only the background until the bracket closes
    QPainter Painter(viewport());
    const int Rows = viewport()->height() / FRowHeight + 1;
    PVirtualNode Node = NodeAtRow(TopRow());

    // The ancestors a row's branch lines need, for the indentation columns in the viewport
    // only: Path[c] is the node at level FirstColumn + c on the current row's way up. Row to
    // row it only changes at the row's own level, so one walk up serves the whole paint.
    const std::uint32_t FirstColumn = std::uint32_t(horizontalScrollBar()->value() / FIndent);
    const std::uint32_t Columns = std::uint32_t(viewport()->width() / FIndent + 2);
    std::vector<PVirtualNode> Path(Columns, nullptr);
    for (PVirtualNode Up = Node; Up && !FStore.IsRoot(Up) && Up->Level >= FirstColumn; Up = FStore.Parent(Up))
        if (Up->Level < FirstColumn + Columns)
            Path[Up->Level - FirstColumn] = Up;

    const QRect Dirty = Event->rect();
    for (int Row = 0; Node && Row < Rows; ++Row) {
        const int Top = Row * FRowHeight;
        if (Top < Dirty.bottom() + 1 && Top + FRowHeight > Dirty.top())
            PaintRow(Painter, Node, Row, Path.data(), FirstColumn, Columns);
        Node = FStore.NextVisible(Node);
        if (Node && Node->Level >= FirstColumn && Node->Level < FirstColumn + Columns)
            Path[Node->Level - FirstColumn] = Node;
    }

    if (FDropShown && !FDropPlace.Indicator.isNull()) {
        QStyleOption Option;
        Option.initFrom(viewport());
        Option.rect = FDropPlace.Indicator;
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &Option, &Painter, this);
    }
}

void TVirtualStringTree::PaintRow(QPainter& Painter, PVirtualNode Node, std::int64_t RowFromTop,
                                  const PVirtualNode* Path, std::uint32_t FirstColumn, std::uint32_t Columns)
{
    const TRowLayout Layout = LayoutOf(Node->Level, RowFromTop);
    if (Layout.Row.isNull())
        return;
    const bool Hot = FHover.y() >= Layout.Row.top() && FHover.y() <= Layout.Row.bottom();

    // The row's background: a selected row is highlighted across its indentation too.
    QStyleOptionViewItem RowOption;
    RowOption.initFrom(viewport());
    RowOption.rect = Layout.Row;
    RowOption.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    if (Node == FFocused)
        RowOption.state |= QStyle::State_Selected;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &RowOption, &Painter, this);

    // The branch column of each ancestor carries its line down when it has a sibling below;
    // the node's own column has the connector and, for a parent, the button.
    QStyleOption Branch;
    Branch.initFrom(viewport());
    const int Scrolled = horizontalScrollBar()->value();
    const std::uint32_t LastColumn = std::min<std::uint32_t>(Node->Level, FirstColumn + Columns - 1);
    for (std::uint32_t Column = FirstColumn; Column <= LastColumn; ++Column) {
        const int Left = int(std::int64_t(Column) * FIndent - Scrolled);
        Branch.rect = Mirrored(QRect(Left, Layout.Row.top(), FIndent, FRowHeight));
        Branch.state = Branch.state & (QStyle::State_Enabled | QStyle::State_Active | QStyle::State_HasFocus);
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

    QStyleOptionViewItem Option = CellOption(Node, Mirrored(Layout.Cell));
    Option.text = DisplayText(Node);
    if (Node == FFocused) {
        Option.state |= QStyle::State_Selected;
        if (hasFocus())
            Option.state |= QStyle::State_HasFocus;
    } else {
        Option.state &= ~QStyle::State_HasFocus;
    }
    if (Hot)
        Option.state |= QStyle::State_MouseOver;
    if (Node->CutMark)  // cut and not yet pasted: dimmed
        Option.palette.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
    style()->drawControl(QStyle::CE_ItemViewItem, &Option, &Painter, this);
}
