// The tree's painter: only the rows in the viewport, each drawn with the style's own
// primitives (branch lines and buttons, selection and hover, check boxes) and the caption
// elided to its cell; what the styles leave unreadable in some palettes comes from row_look.
// Between paints it keeps only images of the check boxes' looks.
#pragma once

#include "check_box_images.h"
#include "virtual_node.h"

#include <cstdint>

class QPainter;
class QPoint;
class QRect;
class QStyleOptionViewItem;
class TTreeGeometry;
class TVirtualStringTree;

class TTreePainter {
public:
    TTreePainter(TVirtualStringTree& Tree, const TTreeGeometry& Geometry);

    // The rows that meet Dirty (viewport coordinates), the row under Hover hot, and the drop
    // indicator when DropIndicator is not null.
    void Paint(QPainter& Painter, const QRect& Dirty, const QPoint& Hover, const QRect& DropIndicator);

    // The style changed: what was drawn with the old one is not kept.
    void StyleChanged();

private:
    void PaintRow(QPainter& Painter, PVirtualNode Node, std::int64_t RowFromTop, const QPoint& Hover,
                  const PVirtualNode* Path, std::uint32_t FirstColumn, std::uint32_t Columns,
                  const QStyleOptionViewItem& Base);

    TVirtualStringTree& FTree;        // not owned: the tree painted, which owns this
    const TTreeGeometry& FGeometry;   // not owned: the tree's
    TCheckBoxImages FCheckBoxes;
};
