// What a drag of nodes offers other programs. Under X11 a drop's data crosses in one X
// request per format: data larger than the server's request size either arrives as nothing
// or makes the X library close the dragging program's connection, which ends that program.
// So a drag whose data would not fit offers other programs only a small marker, which a drop
// reads as a refusal with a reason; the dragging tree's own drops take its nodes directly.
// The clipboard is not limited this way: Qt hands big clipboard data over in pieces.
#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

class QMimeData;
class TNodeMimeData;
class QString;

// The most bytes one format of drag data may take to reach another program: under X11 the
// server's largest request less a property write's own header, elsewhere unlimited (nullopt).
std::optional<qsizetype> DragFormatLimit();
// Replaces that limit (nullopt restores the platform's); returns the previous replacement.
// Lets tests try a limit without an X server.
std::optional<qsizetype> SetDragFormatLimit(std::optional<qsizetype> Limit);

// What a drag carries, made from Whole (a tree's node stream, its outline text made on
// request, and small marks): Whole itself when the stream and any text it offers fit the limit
// in any encoding the text may be asked for, else a stand-in with Whole's small marks and the
// oversize marker.
std::unique_ptr<QMimeData> DragPayload(std::unique_ptr<TNodeMimeData> Whole);

// The marker's format: a view accepts drags of it so that their drop can say why it fails.
inline constexpr char OversizedDragMimeType[] = "application/x-listtree-oversized";
// Whether Data is such a stand-in, and what a drop of one tells the user.
bool IsOversizedDrag(const QMimeData& Data);
QString OversizedDragReason();
