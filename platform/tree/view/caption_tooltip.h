// A caption as its tooltip shows it: wrapped to lines of a readable width, anywhere inside a
// word where it has no spaces, and no taller than the screen. A tooltip left to itself shows a
// long caption without spaces on one line (Qt wraps it only at spaces), running off the screen.
#pragma once

#include <QRect>
#include <QString>

class QFont;

// Caption's tooltip text in Font on a screen of Screen (its available geometry): lines of at
// most 80 average characters' width and no wider than the screen, as many as fit in its
// height; a caption that needs more ends in "…". The text is plain unless the caption would be
// taken for rich text, which is then escaped, so markup shows as written.
QString CaptionTooltip(const QString& Caption, const QFont& Font, const QRect& Screen);
