// Clipboard and drag data of nodes, with their outline text made on request.
#include "platform/tree/transfer/node_mime_data.h"

#include "platform/tree/transfer/node_stream.h"

namespace {

QString TextMimeType() { return QStringLiteral("text/plain"); }

}  // namespace

TNodeMimeData::TNodeMimeData(const QByteArray& Stream, const QByteArray& Source, std::uint64_t TextLength)
    : FTextLength(TextLength), FOffersText(TextLength <= OutlineTextLimit())
{
    setData(QString::fromLatin1(NodeStreamMimeType), Stream);
    setData(QString::fromLatin1(NodeSourceMimeType), Source);
}

bool TNodeMimeData::hasFormat(const QString& MimeType) const
{
    return (FOffersText && MimeType == TextMimeType()) || QMimeData::hasFormat(MimeType);
}

QStringList TNodeMimeData::formats() const
{
    QStringList Formats = QMimeData::formats();
    if (FOffersText)
        Formats << TextMimeType();
    return Formats;
}

QVariant TNodeMimeData::retrieveData(const QString& MimeType, QMetaType Type) const
{
    if (MimeType != TextMimeType())
        return QMimeData::retrieveData(MimeType, Type);
    if (!FOffersText)
        return QVariant();
    // Called from Qt's event loop (another program asking for the clipboard): nothing may be
    // thrown from here. A stream that cannot be read has no text. The text is not kept: a
    // program that asks once (a clipboard manager) would otherwise leave it in memory for as
    // long as the copy stays on the clipboard.
    try {
        const QByteArray Stream = data(QString::fromLatin1(NodeStreamMimeType));
        if (Type == QMetaType::fromType<QByteArray>())  // bytes for another program: UTF-8
            return NodeStreamUtf8Text(Stream, FTextLength);
        return NodeStreamText(Stream, FTextLength);
    } catch (...) {
        return QVariant();
    }
}
