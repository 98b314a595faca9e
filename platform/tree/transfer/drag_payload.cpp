// Sizing drag data for the platform's drag transfer.
#include "platform/tree/transfer/drag_payload.h"

#include "platform/tree/transfer/node_mime_data.h"
#include "platform/tree/transfer/node_stream.h"

#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>
#include <utility>

#ifdef LISTTREE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

constexpr char TextMimeType[] = "text/plain";

// A ChangeProperty request's header with the BIG-REQUESTS length word: the room a drop's data
// has is the request size less this.
constexpr qsizetype PropertyRequestHeader = 28;
// The smallest largest request an X server may have (the core protocol's floor, in 4-byte
// units): the limit when the server cannot be asked.
constexpr qsizetype GuaranteedRequestUnits = 4096;
// Text may be asked for in UTF-8, Latin-1 or UTF-16: at most three bytes a UTF-16 unit.
constexpr std::uint64_t MostTextBytesPerUnit = 3;

std::optional<qsizetype>& Replacement()
{
    static std::optional<qsizetype> Limit;
    return Limit;
}

std::optional<qsizetype> PlatformLimit()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    qsizetype Units = GuaranteedRequestUnits;
#ifdef LISTTREE_HAVE_XCB
    if (const auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* Connection = X11->connection())
            Units = qsizetype(xcb_get_maximum_request_length(Connection));
#endif
    return Units * 4 - PropertyRequestHeader;
}

bool Fits(const TNodeMimeData& Whole, qsizetype Limit)
{
    if (Whole.data(QString::fromLatin1(NodeStreamMimeType)).size() > Limit)
        return false;
    // Counted when the stream was written: the text of a deep chain is far bigger than its stream.
    return !Whole.OffersText() || Whole.TextLength() <= std::uint64_t(Limit) / MostTextBytesPerUnit;
}

}  // namespace

std::optional<qsizetype> DragFormatLimit()
{
    return Replacement() ? *Replacement() : PlatformLimit();
}

std::optional<qsizetype> SetDragFormatLimit(std::optional<qsizetype> Limit)
{
    return std::exchange(Replacement(), Limit);
}

std::unique_ptr<QMimeData> DragPayload(std::unique_ptr<TNodeMimeData> Whole)
{
    const std::optional<qsizetype> Limit = DragFormatLimit();
    if (!Limit || Fits(*Whole, *Limit))
        return Whole;
    auto StandIn = std::make_unique<QMimeData>();
    for (const QString& Format : Whole->formats())
        if (Format != QLatin1String(NodeStreamMimeType) && Format != QLatin1String(TextMimeType))
            StandIn->setData(Format, Whole->data(Format));
    StandIn->setData(QString::fromLatin1(OversizedDragMimeType), QByteArray());  // the format is the message
    return StandIn;
}

bool IsOversizedDrag(const QMimeData& Data)
{
    return Data.hasFormat(QString::fromLatin1(OversizedDragMimeType));
}

QString OversizedDragReason()
{
    return QStringLiteral("the nodes are too large to drag from one program to another; copy them and paste "
                          "them here instead");
}
