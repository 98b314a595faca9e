// The captions of the rows measured and drawn lately, each shaped once.
//
// A row that scrolls into view is measured for the horizontal scroll range, then measured
// again to know whether it must be elided, then drawn: three shapings of its caption, and
// shaping was most of a page's cost. Here a caption is shaped at the first of these and the
// others use that. An entry is used only while its node shows the same text in the same font.
#pragma once

#include "platform/tree/drawing/shaped_caption.h"
#include "platform/tree/nodes/virtual_node.h"

#include <QFont>
#include <QString>

#include <optional>
#include <unordered_map>

class QPaintDevice;
class QPainter;
class QRect;

class TShapedCaptions {
public:
    // Text, what Node shows, shaped in Font for Device; nullptr when only QPainter::drawText
    // can lay it out (see TShapedCaption::Shape). Valid until the next call.
    const TShapedCaption* Find(PVirtualNode Node, const QString& Text, const QFont& Font, const QPaintDevice* Device);

    // Text's width in Font on Device, as QFontMetrics::horizontalAdvance gives it.
    int Width(PVirtualNode Node, const QString& Text, const QFont& Font, const QPaintDevice* Device);

    // Caption (from Find) in Rect: see TShapedCaption::Draw.
    void Draw(const TShapedCaption& Caption, QPainter& Painter, const QRect& Rect);

private:
    struct TEntry {
        QString Text;  // a copy: sharing the caption could keep a removed node's buffer alive
        std::optional<TShapedCaption> Shaped;
        int Width = 0;
    };
    TEntry& EntryFor(PVirtualNode Node, const QString& Text, const QFont& Font, const QPaintDevice* Device);

    QFont FFont;                    // what the entries were shaped in
    const QPaintDevice* FDevice = nullptr;
    TColourGlyphs FGlyphs;
    // Two generations: an entry is found in either and kept in the newer; when the newer is
    // full it becomes the older and the older is dropped. Each holds a few pages of rows.
    std::unordered_map<PVirtualNode, TEntry> FNewer;
    std::unordered_map<PVirtualNode, TEntry> FOlder;
    TEntry FLong;  // the last caption too long to keep
};
