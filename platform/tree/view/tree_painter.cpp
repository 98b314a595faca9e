// TTreePainter: one pass down the rows in the viewport, straight from the nodes.
#include "platform/tree/view/tree_painter.h"

#include "platform/tree/drawing/match_marks.h"
#include "platform/tree/drawing/row_look.h"
#include "platform/tree/drawing/shaped_caption.h"
#include "platform/tree/find/tree_find.h"
#include "platform/tree/view/row_source.h"
#include "platform/tree/view/tree_geometry.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <vector>

TTreePainter::TTreePainter(QAbstractScrollArea& View, const TNodeStore& Store, TRowSource& Source,
                           const TTreeGeometry& Geometry, const TTreeFind& Find)
    : FView(View), FStore(Store), FSource(Source), FGeometry(Geometry), FFind(Find)
{
}

void TTreePainter::Paint(QPainter& Painter, const QRect& Dirty, const QPoint& Hover, const QRect& DropIndicator)
{
    QWidget* Viewport = FView.viewport();
    QStyle* Style = FView.style();
    const int RowHeight = FGeometry.RowHeight();
    const int Indent = FGeometry.Indent();
    // Stepping past the last row would walk up to the root looking for one more, so the
    // rows shown are counted out first.
    const std::uint32_t Top = FGeometry.TopRow();
    const int Rows = int(std::min<std::int64_t>(Viewport->height() / RowHeight + 1,
                                                std::int64_t(FStore.VisibleCount()) - std::int64_t(Top)));
    PVirtualNode Node = FStore.NodeAtRow(Top);

    // The ancestors a row's branch lines need, for the indentation columns in the viewport
    // only: Path[c] is the node at level FirstColumn + c on the current row's way up. Row to
    // row it only changes at the row's own level, so one walk up serves the whole paint.
    const std::uint32_t FirstColumn = std::uint32_t(FView.horizontalScrollBar()->value() / Indent);
    const std::uint32_t Columns = std::uint32_t(Viewport->width() / Indent + 2);
    std::vector<PVirtualNode> Path(Columns, nullptr);
    for (PVirtualNode Up = Node; Up && !FStore.IsRoot(Up) && Up->Level >= FirstColumn; Up = FStore.Parent(Up))
        if (Up->Level < FirstColumn + Columns)
            Path[Up->Level - FirstColumn] = Up;

    // What every row's drawing starts from.
    QStyleOptionViewItem Base;
    Base.initFrom(Viewport);
    // Rows are not objects of their own: a style that animates state changes per style object
    // (the Windows one) would carry one row's check box over into another's.
    Base.styleObject = nullptr;
    Base.direction = FView.layoutDirection();
    Base.font = FView.font();
    Base.fontMetrics = FView.fontMetrics();
    Base.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    Base.showDecorationSelected = Style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, &FView);
    if (!FView.hasFocus())
        Base.state &= ~QStyle::State_HasFocus;
    QStyleOption BranchBase = Base;
    BranchBase.palette = BranchPalette(Base.palette);
    Painter.setFont(FView.font());

    for (int Row = 0; Node && Row < Rows; ++Row) {
        const int Y = Row * RowHeight;
        if (Y < Dirty.bottom() + 1 && Y + RowHeight > Dirty.top())
            PaintRow(Painter, Node, Row, Hover, Path.data(), FirstColumn, Columns, Base, BranchBase);
        if (Row + 1 == Rows)
            break;
        Node = FStore.NextVisible(Node);
        if (Node && Node->Level >= FirstColumn && Node->Level < FirstColumn + Columns)
            Path[Node->Level - FirstColumn] = Node;
    }

    if (!DropIndicator.isNull()) {
        QStyleOption Option;
        Option.initFrom(Viewport);
        Option.rect = DropIndicator;
        Style->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &Option, &Painter, &FView);
    }
}

void TTreePainter::StyleChanged() { FCheckBoxes.Forget(); }

void TTreePainter::PaintRow(QPainter& Painter, PVirtualNode Node, std::int64_t RowFromTop, const QPoint& Hover,
                            const PVirtualNode* Path, std::uint32_t FirstColumn, std::uint32_t Columns,
                            const QStyleOptionViewItem& Base, const QStyleOption& BranchBase)
{
    const TRowLayout Layout = FGeometry.LayoutOf(Node->Level, RowFromTop);
    if (Layout.Row.isNull())
        return;
    QStyle* Style = FView.style();
    const int Indent = FGeometry.Indent();
    const bool Hot = Hover.y() >= Layout.Row.top() && Hover.y() <= Layout.Row.bottom();
    const bool Selected = FSource.Selected(Node);
    QStyleOptionViewItem Option = Base;
    Option.state &= ~QStyle::State_HasFocus;
    if (Hot)
        Option.state |= QStyle::State_MouseOver;

    // The row's background. The selection covers the cell only: some styles draw the branch
    // indicators too faintly to stand out from a highlight behind them.
    Option.rect = Layout.Row;
    Style->drawPrimitive(QStyle::PE_PanelItemViewRow, &Option, &Painter, &FView);
    if (Selected)
        Option.state |= QStyle::State_Selected;

    // The branch column of each ancestor carries its line down when it has a sibling below;
    // the node's own column has the connector and, for a parent, the button.
    QStyleOption Branch = BranchBase;
    // Some styles (Windows) draw a button's sign with the painter's pen: the row above's caption
    // colour must not carry over.
    Painter.setPen(Base.palette.color(QPalette::Text));
    const int Scrolled = FView.horizontalScrollBar()->value();
    const std::uint32_t LastColumn = std::min<std::uint32_t>(Node->Level, FirstColumn + Columns - 1);
    for (std::uint32_t Column = FirstColumn; Column <= LastColumn; ++Column) {
        const int Left = int(std::int64_t(Column) * Indent - Scrolled);
        Branch.rect = FGeometry.Mirrored(QRect(Left, Layout.Row.top(), Indent, Layout.Row.height()));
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
        Style->drawPrimitive(QStyle::PE_IndicatorBranch, &Branch, &Painter, &FView);
    }

    // The cell: selection and hover, the check box, the caption, the focus. A selected cell is
    // on the highlight whatever the style draws there: its caption is drawn in the highlight's
    // text colour, and the Windows styles leave the cell plain outside Qt's own item views.
    // The box, a cut caption and the focus frame keep their contrast in any palette (row_look).
    const QPalette::ColorGroup Group = RowColourGroup(Base.state);
    Option.rect = FGeometry.Mirrored(Layout.Cell);
    if (Selected)
        Painter.fillRect(Option.rect, Base.palette.brush(Group, QPalette::Highlight));
    Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &Option, &Painter, &FView);
    const QColor Behind = Base.palette.color(Group, Selected ? QPalette::Highlight : QPalette::Base);
    if (const QRect Box = FGeometry.BoxIn(Node, Layout.Cell); !Box.isNull())
        FCheckBoxes.Paint(Painter, Option, FGeometry.Mirrored(Box), Node->CheckState, Behind, &FView);
    const QRect Caption = FGeometry.Mirrored(FGeometry.CaptionIn(Node, Layout.Cell));
    const int Margin = FGeometry.TextMargin();
    const QRect TextRect = Caption.adjusted(Margin, 0, -Margin, 0);
    const QColor Fore = Base.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text);
    QFontMetrics Metrics = Base.fontMetrics;
    if (Node->CutMark) {
        // Cut and not yet pasted: slanted, and paler where the palette leaves room for it.
        QFont Slanted = FView.font();
        Slanted.setItalic(true);
        Painter.setFont(Slanted);
        Painter.setPen(CutCaptionColour(Fore, Behind));
        Metrics = QFontMetrics(Slanted, &FView);
    } else {
        Painter.setPen(Fore);
    }
    // Shaped once, mostly already for the horizontal range; a cut caption (in its own font) and
    // what only drawText lays out go the plain way.
    const QString Text = FSource.DisplayText(Node);
    QRect Drawn;
    const TShapedCaption* Shaped = nullptr;
    if (!Node->CutMark && FView.layoutDirection() == Qt::LeftToRight)
        Shaped = FGeometry.ShapedCaptions().Find(Node, Text, FView.font(), FView.viewport());
    if (Shaped)
        FGeometry.ShapedCaptions().Draw(*Shaped, Painter, TextRect);
    else
        Painter.drawText(TextRect, int(QStyle::visualAlignment(FView.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)),
                         Metrics.elidedText(Text, Qt::ElideRight, TextRect.width()), &Drawn);
    if (const TCaptionMatch* Marked = FFind.Marked()) {
        TDrawnCaption Caption{Text, Text.size(), {}, 0, TextRect};
        const int TextHeight = Metrics.height() + 2;
        Caption.Rect.setTop(TextRect.top() + std::max(0, (TextRect.height() - TextHeight) / 2));
        Caption.Rect.setHeight(std::min(TextHeight, TextRect.height()));
        if (Shaped) {
            Caption.ShownUnits = Shaped->ShownUnits(TextRect.width());
            Caption.XAt = [Shaped](qsizetype Unit) { return Shaped->XAt(Unit); };
        } else {
            // drawText's line: the elided text, aligned to the reading side of the rectangle.
            const QString Elided = Metrics.elidedText(Text, Qt::ElideRight, TextRect.width());
            if (Elided != Text)
                Caption.ShownUnits = std::max<qsizetype>(0, Elided.size() - 1);
            if (FView.layoutDirection() == Qt::RightToLeft)
                Caption.Rect.setLeft(TextRect.right() + 1 - Metrics.horizontalAdvance(Elided));
            Caption.XAt = [&Metrics, &Text](qsizetype Unit) { return qreal(Metrics.horizontalAdvance(Text.left(Unit))); };
        }
        Caption.EllipsisWidth = Metrics.horizontalAdvance(QChar(0x2026));
        const bool Current = Node == FFind.Current();
        const QColor Colour =
            Selected ? Fore : MatchMarkColour(Base.palette.color(Group, QPalette::Highlight), Fore, Behind);
        // A current match past the display cap shows at the ellipsis.
        const bool Beyond = Current && !Marked->FoundIn(Text) && Text.size() < FSource.Text(Node).size();
        PaintMatchMarks(Painter, Caption, *Marked, Current, Beyond, Colour);
    }
    if (Node->CutMark) {
        // Dotted underneath as well: a slant needs a font that has or fakes one (some font
        // systems draw the upright face), and on a highlight there may be no room to pale.
        const int Underline = Drawn.top() + Metrics.ascent() + std::max(1, Metrics.underlinePos());
        Painter.setPen(QPen(Painter.pen().color(), 1, Qt::DotLine));
        Painter.drawLine(Drawn.left(), Underline, Drawn.right(), Underline);
        Painter.setFont(FView.font());
    }
    if (Selected && (Base.state & QStyle::State_HasFocus))
        PaintFocusFrame(Painter, Caption, Fore);
}
