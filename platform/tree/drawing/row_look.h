// The parts of a row that the styles do not keep readable in every palette: the check box's
// outline and mixed mark, a cut caption, the focus frame. Each is drawn from the palette's own
// roles, toned only as far as its contrast allows; the palette itself is never changed.
#pragma once

#include "platform/tree/nodes/virtual_node.h"

#include <QColor>
#include <QPalette>
#include <QStyle>

#include <initializer_list>

class QPainter;
class QRect;
class QStyleOptionViewItem;
class QWidget;

// The contrast ratio of two colours by their relative luminance, 1 (none) to 21.
double ContrastRatio(const QColor& A, const QColor& B);

// Fore mixed towards Toward as far as it keeps at least MinContrast against every colour in
// Against; Fore itself when even it falls short.
QColor Toned(const QColor& Fore, const QColor& Toward, std::initializer_list<QColor> Against, double MinContrast);

// The palette's colour group a row in State is drawn from: disabled, active or inactive.
QPalette::ColorGroup RowColourGroup(QStyle::State State);

// The colours a check box in a row drawn with Row is drawn in, over Behind: its inside, its
// outline (toned to stand out from both) and the mixed mark.
struct TCheckBoxColours {
    QColor Inside, Outline, Mark;
};
TCheckBoxColours CheckBoxColours(const QStyleOptionViewItem& Row, const QColor& Behind);

// A check box at Box in a row drawn with Row (its palette and state), over Behind. The style
// draws it as on a row that is not selected (some fill a selected row's box with the
// highlight), empty or ticked; its outline and the mixed mark come from the palette.
void PaintCheckBox(QPainter& Painter, const QStyleOptionViewItem& Row, const QRect& Box, TCheckState State,
                   const QColor& Behind, const QWidget* Widget);

// The palette branch indicators are drawn from: Rows with its Dark role, which some styles
// (Windows) draw the branch lines and the buttons' frames in, darkened towards the text where
// it falls under the 3:1 of a control's edge against the rows' background.
QPalette BranchPalette(const QPalette& Rows);

// A cut caption's colour: Fore paler towards Behind while an easy read is left, else Fore.
QColor CutCaptionColour(const QColor& Fore, const QColor& Behind);

// The focus frame around a selected caption: dotted, in the selection's own text colour (the
// styles' frames fade into the highlight of some palettes).
void PaintFocusFrame(QPainter& Painter, const QRect& Caption, const QColor& Colour);
