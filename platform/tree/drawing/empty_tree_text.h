// What an empty tree shows in its viewport: a quiet text in the placeholder colour.
#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// Text, wrapped to fit, in the middle of Area (of Viewport, whose font and palette it takes).
void PaintEmptyTreeText(QPainter& Painter, const QWidget& Viewport, const QRect& Area, const QString& Text);
