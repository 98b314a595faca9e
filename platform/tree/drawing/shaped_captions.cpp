// TShapedCaptions: two generations of shaped captions by node.
#include "platform/tree/drawing/shaped_captions.h"

#include <QFontMetrics>

namespace {

constexpr qsizetype Generation = 128;  // rows: a page of a tall window and more
constexpr qsizetype LongText = 256;    // units; longer captions are shaped each time

}  // namespace

// Returns a reference into the maps or FLong, so it holds only until the next call, which may drop
// or overwrite that entry.
TShapedCaptions::TEntry& TShapedCaptions::EntryFor(PVirtualNode Node, const QString& Text, const QFont& Font,
                                                   const QPaintDevice* Device)
{
    // Entries don't record their font or device, so a change of either empties both generations.
    // FLong needs no clearing, since it is made anew at each use.
    if (Font != FFont || Device != FDevice) {
        FFont = Font;
        FDevice = Device;
        FNewer.clear();
        FOlder.clear();
    }
    const auto Made = [&] {
        TEntry Entry;
        Entry.Text = QString(Text.constData(), Text.size());
        Entry.Shaped = TShapedCaption::Shape(Entry.Text, Font, Device, FGlyphs);
        // Text that Shape refuses still gets a width, from the font metrics, so Width answers for
        // it while Find returns nullptr.
        Entry.Width = Entry.Shaped ? qRound(Entry.Shaped->Width()) : QFontMetrics(Font, Device).horizontalAdvance(Text);
        return Entry;
    };
    if (Text.size() > LongText) {
        FLong = Made();
        return FLong;
    }
    if (const auto Found = FNewer.find(Node); Found != FNewer.end() && Found->second.Text == Text)
        return Found->second;
    // A hit in the older generation is moved out before the swap below, which would otherwise
    // destroy it.
    TEntry Entry;
    if (const auto Found = FOlder.find(Node); Found != FOlder.end() && Found->second.Text == Text)
        Entry = std::move(Found->second);
    else
        Entry = Made();
    // Tested before inserting: with 128 entries in the newer map, the next one starts a fresh map,
    // so the two together never hold more than 256.
    if (qsizetype(FNewer.size()) >= Generation) {
        FOlder = std::move(FNewer);
        FNewer.clear();
    }
    // The node may already be here with its former text; assigning replaces that entry, where a
    // plain insert would keep it.
    return FNewer.insert_or_assign(Node, std::move(Entry)).first->second;
}

const TShapedCaption* TShapedCaptions::Find(PVirtualNode Node, const QString& Text, const QFont& Font,
                                            const QPaintDevice* Device)
{
    const TEntry& Entry = EntryFor(Node, Text, Font, Device);
    return Entry.Shaped ? &*Entry.Shaped : nullptr;
}

int TShapedCaptions::Width(PVirtualNode Node, const QString& Text, const QFont& Font, const QPaintDevice* Device)
{
    return EntryFor(Node, Text, Font, Device).Width;
}

void TShapedCaptions::Draw(const TShapedCaption& Caption, QPainter& Painter, const QRect& Rect)
{
    Caption.Draw(Painter, Rect, FGlyphs);
}
