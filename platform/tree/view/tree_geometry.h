// The tree's geometry: row metrics from the style, where each row's parts are, mirroring for
// right-to-left, hit testing, and the scroll ranges. Rows are uniform, so row N sits at N row
// heights; the vertical scroll bar counts rows (its value is the top row), which keeps any
// number of rows within an int.
#pragma once

#include "platform/tree/drawing/shaped_captions.h"
#include "platform/tree/nodes/node_store.h"

#include <QPoint>
#include <QRect>

#include <cmath>
#include <cstdint>

class QAbstractScrollArea;
class QSinglePointEvent;
class TRowSource;

// A row's parts, in left-to-right viewport coordinates (mirrored when painted or hit).
struct TRowLayout {
    QRect Row;     // the whole row, viewport wide
    QRect Button;  // the node's own indentation column, where its branch indicator goes
    QRect Cell;    // from the end of the indentation to the viewport's far edge
};

class TTreeGeometry {
public:
    // View is the widget laid out (its style, font, viewport and scroll bars), Store the nodes
    // it shows, Source what each row shows.
    TTreeGeometry(QAbstractScrollArea& View, const TNodeStore& Store, TRowSource& Source);

    // Measures rows again from the tree's style and font.
    void UpdateMetrics();
    // The vertical range from the rows, the horizontal one from the rows in the viewport;
    // nothing while the tree's update bracket is open.
    void UpdateScrollBars();

    int RowHeight() const { return FRowHeight; }
    int Indent() const { return FIndent; }
    int TextMargin() const { return FTextMargin; }  // between a caption's rectangle and its text
    int RowsInViewport() const;                     // whole rows that fit, at least one
    std::uint32_t TopRow() const;
    void ScrollToRow(std::uint32_t Row);
    // Vertically so Node's row is in the viewport, horizontally so its box and the start of
    // its caption are; nothing for a hidden node.
    void ScrollIntoView(PVirtualNode Node);
    // After Node opened: its new rows as far as the viewport holds them, Node staying on top.
    void ScrollChildrenIntoView(PVirtualNode Node);

    TRowLayout LayoutOf(std::uint32_t Level, std::int64_t RowFromTop) const;
    std::int64_t RowFromTop(PVirtualNode Node) const;  // Node visible; may be outside the viewport
    QRect Mirrored(const QRect& Rect) const;
    QPoint Mirrored(const QPoint& Point) const;
    // A cell's check box (null when the node shows none) and caption (to the cell's end).
    QRect BoxIn(PVirtualNode Node, const QRect& Cell) const;
    QRect CaptionIn(PVirtualNode Node, const QRect& Cell) const;
    // Where Node's row needs the content to reach, in unscrolled left-to-right coordinates;
    // Known when that is already as far.
    std::int64_t ContentRight(PVirtualNode Node, std::int64_t Known = 0) const;
    // The natural width of Text, what Node shows, in the tree's font.
    int CaptionWidth(PVirtualNode Node, const QString& Text) const;
    // The captions as shaped for measuring, kept for drawing.
    TShapedCaptions& ShapedCaptions() const { return FShapedCaptions; }

    // In viewport coordinates, mirrored: the tree's GetNodeAt, GetDisplayRect, CheckBoxRect and
    // ButtonRect.
    PVirtualNode NodeAt(const QPoint& ViewportPos) const;
    QRect DisplayRect(PVirtualNode Node) const;
    QRect CheckBoxRect(PVirtualNode Node) const;
    QRect ButtonRect(PVirtualNode Node) const;
    // The viewport pixel a pointer's position lies in. On a scaled screen a device pixel's
    // position has a fraction (at 2, every other one ends in .5); rounding it would hand the
    // last device pixels of a row, a box or a button to the next one.
    static QPoint PixelAt(const QPointF& Position)
    {
        return {int(std::floor(Position.x())), int(std::floor(Position.y()))};
    }
    // The viewport pixel a pointer's event lies in. Qt 6.4 hands a widget its position rounded
    // to a whole pixel, which would give the last device pixels of a row, a box or a button
    // to the next one; the event's position in its window keeps the fraction.
    QPoint PixelAt(const QSinglePointEvent& Event) const;

private:
    QAbstractScrollArea& FView;    // not owned: the tree's widget, whose tree owns this
    const TNodeStore& FStore;      // not owned: the tree's
    TRowSource& FSource;           // not owned: the tree
    int FRowHeight = 18;
    int FIndent = 20;
    int FCaptionOffset[2] = {};    // where a cell's caption starts, without and with a check box
    int FTextMargin = 0;
    QRect FBoxInCell;              // a check box's place in a cell at (0, 0)
    bool FInScrollBarUpdate = false;  // setting a range scrolls, which asks for ranges again
    mutable TShapedCaptions FShapedCaptions;  // measuring remembers; the answers stay the same
};
