// The tree's own transfer formats for the clipboard and drag and drop: a binary node stream
// and an indented outline text. Both are written and read without recursion, and both read
// into the same plain description of nodes, so the tree inserts them one way.
//
// Binary stream, little-endian:
//   magic "LTNS", u32 version (1), u32 number of top nodes (at least 1), then every node in
//   pre-order: u8 check type, u8 check state, u32 caption byte length + UTF-16LE caption,
//   u32 user-data byte length + the bytes OnSaveNode wrote, u32 child count.
// A reader checks the whole stream before anyone acts on it: counts are bounded by the
// bytes left, lengths by the stream's end, and nothing may follow the last node.
#pragma once

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/tree/nodes/node_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <functional>
#include <vector>

inline constexpr char NodeStreamMimeType[] = "application/x-listtree-nodes";
inline constexpr std::uint32_t NodeStreamVersion = 1;

// One node read from a stream or a text; a list of them in pre-order describes whole subtrees.
struct TStreamedNode {
    std::uint32_t Depth;   // 0 for a top node; a node's parent is the last earlier one a level up
    bool HasCheck;         // false for nodes read from text: the tree's defaults apply
    TCheckType CheckType;
    TCheckState CheckState;
    QString Caption;
};
using TStreamedNodes = std::vector<TStreamedNode>;

// A node stream that cannot be read; the message says what is wrong with it.
class ENodeStreamError : public Exception {
public:
    using Exception::Exception;
};

// The most bytes a caption, and a node's user-data chunk, may take in a stream: their length
// fields are u32. Lowered by tests, to try the refusal without gigabytes of text.
std::uint64_t NodeStreamFieldLimit();
std::uint64_t SetNodeStreamFieldLimit(std::uint64_t Bytes);  // returns the previous limit

namespace NodeStreamDetail {
inline constexpr char Magic[4] = {'L', 'T', 'N', 'S'};
// The fewest bytes a node can take: check type, check state, two empty chunks, child count.
inline constexpr std::uint64_t MinNodeSize = 1 + 1 + 4 + 4 + 4;
// What a stream is first given room for per node: a node with a short caption, twice (once
// as itself, once in a program's record). Longer ones make the stream grow.
inline constexpr std::size_t ReservedPerNode = MinNodeSize + 4 + 2 * 2 * 8;

inline void AppendU32(TStream& Out, std::uint32_t Value)
{
    const std::uint32_t Le = qToLittleEndian(Value);
    Out.Write(&Le, sizeof Le);
}

// Text's units at Out, little-endian.
inline void PutUtf16(char* Out, const QString& Text) { qToLittleEndian<char16_t>(Text.utf16(), Text.size(), Out); }

// One line of outline text: a tab a level, the caption, a line feed.
inline std::uint64_t OutlineLineLength(std::uint32_t Depth, qsizetype CaptionUnits)
{
    return std::uint64_t(Depth) + std::uint64_t(CaptionUnits) + 1;
}
}  // namespace NodeStreamDetail

// Top with its subtree as a binary stream: CaptionOf(Node) gives each node's caption as a
// QString, SaveData(Node, Stream) appends its user-data chunk, and TextLength, when given,
// receives the length of the stream's outline text (as OutlineTextLength counts it). Throws
// ENodeStreamError when a caption or a chunk is longer than NodeStreamFieldLimit(): a stream
// that cannot hold the subtree faithfully is not written at all. A template, so that a copy's
// two handler calls a node are direct calls.
template <typename TCaptionOf, typename TSaveData>
QByteArray WriteNodeStream(const TNodeStore& Store, PVirtualNode Top, TCaptionOf&& CaptionOf, TSaveData&& SaveData,
                           std::uint64_t* TextLength = nullptr)
{
    using namespace NodeStreamDetail;
    const std::uint64_t FieldLimit = NodeStreamFieldLimit();
    std::uint64_t Length = 0;
    TMemoryStream Out;
    // Room for the nodes at a guess of ReservedPerNode bytes each; counting them is a walk
    // over the headers, which is cheap beside the copies that growing from nothing would make.
    std::size_t Count = 0;
    for (PVirtualNode Node = Top; Node; Node = Store.NextInSubtree(Node, Top))
        ++Count;
    Out.Reserve(sizeof Magic + 8 + Count * ReservedPerNode);
    Out.Write(Magic, sizeof Magic);
    AppendU32(Out, NodeStreamVersion);
    AppendU32(Out, 1);
    for (PVirtualNode Node = Top; Node; Node = Store.NextInSubtree(Node, Top)) {
        const QString Caption = CaptionOf(Node);
        if (std::uint64_t(Caption.size()) * 2 > FieldLimit)
            throw ENodeStreamError(QStringLiteral("a caption is too long to copy"));
        // Check type, check state, the caption with its length, and room for the length of
        // the user data, which the handler appends itself: it is filled in afterwards.
        const std::size_t CaptionBytes = std::size_t(Caption.size()) * 2;
        char* Field = Out.Extend(6 + CaptionBytes + 4);
        Field[0] = char(Node->CheckType);
        Field[1] = char(Node->CheckState);
        qToLittleEndian(std::uint32_t(CaptionBytes), Field + 2);
        PutUtf16(Field + 6, Caption);
        Length += OutlineLineLength(Node->Level - Top->Level, Caption.size());
        const std::size_t LengthAt = Out.Position() - 4;
        SaveData(Node, static_cast<TStream&>(Out));
        const std::size_t DataSize = Out.Position() - LengthAt - 4;
        if (DataSize > FieldLimit)
            throw ENodeStreamError(QStringLiteral("a node's data is too large to copy"));
        qToLittleEndian(std::uint32_t(DataSize), Out.Data() + LengthAt);
        AppendU32(Out, Store.ChildCount(Node));
    }
    if (TextLength)
        *TextLength = Length;
    return Out.TakeBytes();
}

// Outline text: one line per node, one tab per level below the top nodes. Each line repeats
// its ancestors' indentation, so the text of a deep chain grows with the square of its depth
// (a 100,000-level chain: 5 billion tabs) while its stream grows with the depth. Text is only
// ever made after its length has been counted and found within this limit, in UTF-16 code
// units; longer text is refused. 64 Mi units is 128 MB as UTF-16 and at most 192 MB as the
// UTF-8 another program is handed (about 70 MB for mostly Latin text): the text of a million
// nodes with 30-character captions fits twice over. Lowered by tests.
inline constexpr std::uint64_t DefaultOutlineTextLimit = std::uint64_t(64) << 20;
std::uint64_t OutlineTextLimit();
std::uint64_t SetOutlineTextLimit(std::uint64_t Units);  // returns the previous limit
// The length of the outline text of Nodes in UTF-16 units, counted without writing it.
std::uint64_t OutlineTextLength(const TStreamedNodes& Nodes);
// The outline text of Nodes. Throws ENodeStreamError when it would be longer than
// OutlineTextLimit().
QString WriteOutlineText(const TStreamedNodes& Nodes);
// The outline text of a whole binary stream, written in one pass straight from its bytes, as
// UTF-16 or as UTF-8 (what another program is handed: made directly, it needs no UTF-16 copy
// on the way). Length is the text's length in UTF-16 units, as counted when the stream was
// written (WriteNodeStream). Throws ENodeStreamError when Length is above OutlineTextLimit(),
// or the stream is damaged or its text is not Length long.
QString NodeStreamText(QByteArrayView Bytes, std::uint64_t Length);
QByteArray NodeStreamUtf8Text(QByteArrayView Bytes, std::uint64_t Length);

// Checks and reads a whole binary stream; throws ENodeStreamError, having built nothing
// the caller sees, when it is damaged. User-data chunks are passed over.
TStreamedNodes ReadNodeStream(QByteArrayView Bytes);
// Reads outline text by the outline file's rules: leading tabs and spaces give the level, the
// first line is a top node, and a line more than one level below the last accepted one is
// handed to OnBadLine (its number, from 1, and its text without the indentation) and skipped.
// KeepGoing, when given, hears every few thousand lines how far the read is (code units of
// Text and lines so far); once it answers false the read ends, with the nodes read so far.
using TBadLineHandler = std::function<void(qsizetype LineNumber, QStringView Caption)>;
using TReadPoll = std::function<bool(qsizetype UnitsRead, qsizetype Lines)>;
TStreamedNodes ReadOutlineText(QString Text, const TBadLineHandler& OnBadLine, const TReadPoll& KeepGoing = {});
