// Check boxes drawn once per look and copied afterwards. A box is the style's gradients plus an
// outline toned to the palette: a tenth of a page's paint, while a page shows a handful of looks.
#pragma once

#include "platform/tree/nodes/virtual_node.h"

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QStyle>

#include <vector>

class QColor;
class QPainter;
class QRect;
class QStyleOptionViewItem;
class QWidget;

class TCheckBoxImages {
public:
    // What PaintCheckBox paints, copied from an image of the same look where the copy is exact:
    // the box covers itself with opaque colours, one device pixel per pixel, nothing blended or
    // transformed. Elsewhere it is drawn directly.
    void Paint(QPainter& Painter, const QStyleOptionViewItem& Row, const QRect& Box, TCheckState State,
               const QColor& Behind, const QWidget* Widget);

    // Drops every image: the style may be a new one at an old one's address.
    void Forget();

private:
    struct TLook {
        const QStyle* Style = nullptr;
        QSize Size;
        TCheckState State = csUncheckedNormal;
        QStyle::State RowState;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        qint64 Palette = 0;  // QPalette::cacheKey
        QRgb Behind = 0;
        bool operator==(const TLook&) const = default;
    };
    struct TImage {
        TLook Look;
        QImage Image;  // null: this look is drawn directly
    };
    std::vector<TImage> FImages;  // few: boxes differ only by state, hover, selection and palette
};
