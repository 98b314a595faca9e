// CaptionTooltip: the caption laid out in lines by Qt, cut where the screen ends.
#include "platform/tree/view/caption_tooltip.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

constexpr int LineCharacters = 80;  // a readable line, and the width Qt gives rich tooltips
constexpr int ScreenMargin = 32;    // pixels kept free round the tooltip: its frame, the pointer

}  // namespace

QString CaptionTooltip(const QString& Caption, const QFont& Font, const QRect& Screen)
{
    const QFontMetricsF Metrics(Font);
    const qreal Width = std::max(Metrics.averageCharWidth(),
                                 std::min<qreal>(LineCharacters * Metrics.averageCharWidth(), Screen.width() - ScreenMargin));
    const int MostLines = std::max(1, int((Screen.height() - ScreenMargin) / Metrics.lineSpacing()));

    QTextLayout Layout(Caption, Font);
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Option);
    QStringList Lines;
    qsizetype LastStart = 0;
    bool Cut = false;
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(Width);
        if (Lines.size() == MostLines) {
            Cut = true;
            break;
        }
        // A break inside a word is a line break of the tooltip's own; at a space the space
        // goes (it ends the line).
        QString Text = Caption.sliced(Line.textStart(), Line.textLength());
        if (Text.endsWith(u' '))
            Text.chop(1);
        Lines << Text;
        LastStart = Line.textStart();
    }
    Layout.endLayout();
    if (Cut)  // the last line and what would follow it, cut to the line with an ellipsis
        Lines.back() = Metrics.elidedText(Caption.sliced(LastStart), Qt::ElideRight, int(Width));
    const QString Plain = Lines.join(u'\n');
    if (!Qt::mightBeRichText(Plain))
        return Plain;
    QStringList Escaped;
    for (const QString& Line : std::as_const(Lines))
        Escaped << Line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">") + Escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}
