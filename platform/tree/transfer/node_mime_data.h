// What a tree puts on the clipboard and into a drag: its node stream, a mark naming the copy,
// and the outline text, made from the stream only when something asks for text (another
// program's paste), so a copy writes its subtree once.
#pragma once

#include <QMimeData>

#include <cstdint>

// Names the tree and the copy a node stream came from, so a paste or drop can tell its own.
inline constexpr char NodeSourceMimeType[] = "application/x-listtree-source";

class TNodeMimeData final : public QMimeData {
public:
    // TextLength: the length of the stream's outline text, counted when the stream was written.
    // Text longer than OutlineTextLimit() is not offered at all: then only the stream and the
    // mark are, and a paste into a tree still works.
    TNodeMimeData(const QByteArray& Stream, const QByteArray& Source, std::uint64_t TextLength);

    bool OffersText() const { return FOffersText; }
    std::uint64_t TextLength() const { return FTextLength; }

    bool hasFormat(const QString& MimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    std::uint64_t FTextLength;
    bool FOffersText;
};
