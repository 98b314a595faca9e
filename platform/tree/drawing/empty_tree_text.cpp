// The empty tree's text.
#include "platform/tree/drawing/empty_tree_text.h"

#include <QPainter>
#include <QTextOption>
#include <QWidget>

// Draws one centred, wrapped text inside margins that grow with the viewport's font, and leaves
// the painter's own font and pen as they were.
void PaintEmptyTreeText(QPainter& Painter, const QWidget& Viewport, const QRect& Area, const QString& Text)
{
    const int Margin = Viewport.fontMetrics().height();
    QTextOption Option(Qt::AlignCenter);
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a long path has no spaces
    Painter.save();
    Painter.setFont(Viewport.font());
    Painter.setPen(Viewport.palette().color(QPalette::PlaceholderText));
    // A font 18 pixels high leaves 9 free at each side, 18 above and below.
    Painter.drawText(QRectF(Area.adjusted(Margin / 2, Margin, -Margin / 2, -Margin)), Text, Option);
    Painter.restore();
}
