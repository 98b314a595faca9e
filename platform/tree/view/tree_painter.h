// The tree's painter: only the rows in the viewport, each drawn with the style's own
// primitives (branch lines and buttons, selection and hover, check boxes) and the caption
// elided to its cell, find's matches marked; what the styles leave unreadable in some palettes comes from row_look.
// Between paints it keeps only images of the check boxes' looks.
#pragma once

#include "platform/tree/drawing/check_box_images.h"
#include "platform/tree/nodes/node_store.h"

#include <cstdint>

class QAbstractScrollArea;
class QPainter;
class QPoint;
class QRect;
class QStyleOption;
class QStyleOptionViewItem;
class TRowSource;
class TTreeFind;
class TTreeGeometry;

class TTreePainter {
public:
    // Paints View's viewport: Store's shown rows, what each shows asked of Source, where it is
    // asked of Geometry, the matches Find marks.
    TTreePainter(QAbstractScrollArea& View, const TNodeStore& Store, TRowSource& Source, const TTreeGeometry& Geometry,
                 const TTreeFind& Find);

    // The rows that meet Dirty (viewport coordinates), the row under Hover hot, and the drop
    // indicator when DropIndicator is not null.
    void Paint(QPainter& Painter, const QRect& Dirty, const QPoint& Hover, const QRect& DropIndicator);

    // The style changed: what was drawn with the old one is not kept.
    void StyleChanged();

private:
    void PaintRow(QPainter& Painter, PVirtualNode Node, std::int64_t RowFromTop, const QPoint& Hover,
                  const PVirtualNode* Path, std::uint32_t FirstColumn, std::uint32_t Columns,
                  const QStyleOptionViewItem& Base, const QStyleOption& BranchBase);

    QAbstractScrollArea& FView;       // not owned: the tree's widget, whose tree owns this
    const TNodeStore& FStore;         // not owned: the tree's
    TRowSource& FSource;              // not owned: the tree
    const TTreeGeometry& FGeometry;   // not owned: the tree's
    const TTreeFind& FFind;           // not owned: the tree's; its matches are marked
    TCheckBoxImages FCheckBoxes;
};
