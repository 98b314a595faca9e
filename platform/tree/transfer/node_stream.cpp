// Writing and reading the tree's node streams and outline text, iteratively.
#include "platform/tree/transfer/node_stream.h"

#include "platform/memory.h"
#include "platform/shared_text.h"
#include "platform/text.h"

#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

using namespace NodeStreamDetail;

namespace {

// Writes a line's tabs at Out; the caption goes after them, then the line feed.
char16_t* PutIndentation(char16_t* Out, std::uint32_t Depth) { return std::fill_n(Out, Depth, u'\t'); }

// A big block's fresh pages are its cost: a million nodes' captions alone take 12,000 page
// faults at 4 KB a page. Huge pages take a few dozen; blocks too small to hold one are left be.
void UseHugePagesFor(const void* Data, std::size_t Bytes)
{
    if (Bytes >= (std::size_t(4) << 20))
        UseHugePages(const_cast<void*>(Data), Bytes);
}

[[noreturn]] void Fail(const char* Why) { throw ENodeStreamError(QString::fromLatin1(Why)); }

std::uint64_t FieldLimit = UINT32_MAX;
std::uint64_t TextLimit = DefaultOutlineTextLimit;

// Outline text is only ever made once its length is known to be within the limit.
void CheckOutlineTextLength(std::uint64_t Length)
{
    if (Length > TextLimit)
        throw ENodeStreamError(QStringLiteral("the nodes are too large to give as text"));
}

}  // namespace

std::uint64_t OutlineTextLimit() { return TextLimit; }

std::uint64_t SetOutlineTextLimit(std::uint64_t Units) { return std::exchange(TextLimit, Units); }

std::uint64_t NodeStreamFieldLimit() { return FieldLimit; }

std::uint64_t SetNodeStreamFieldLimit(std::uint64_t Bytes) { return std::exchange(FieldLimit, Bytes); }

QString WriteOutlineText(const TStreamedNodes& Nodes)
{
    const std::uint64_t Length = OutlineTextLength(Nodes);
    CheckOutlineTextLength(Length);
    QString Text(qsizetype(Length), Qt::Uninitialized);
    char16_t* Out = reinterpret_cast<char16_t*>(Text.data());
    for (const TStreamedNode& Node : Nodes) {
        Out = std::copy_n(Node.Caption.utf16(), Node.Caption.size(), PutIndentation(Out, Node.Depth));
        *Out++ = u'\n';
    }
    return Text;
}

std::uint64_t OutlineTextLength(const TStreamedNodes& Nodes)
{
    std::uint64_t Length = 0;
    for (const TStreamedNode& Node : Nodes)
        Length += OutlineLineLength(Node.Depth, Node.Caption.size());
    return Length;
}

namespace {

// Checks a whole binary stream while handing each node to OnNode(Depth, CheckType, CheckState,
// Caption's bytes) in pre-order; throws ENodeStreamError at the first damage, so a caller that
// must not act on a damaged stream walks it once before it builds anything.
template <typename TOnNode>
void WalkNodeStream(QByteArrayView Bytes, TOnNode&& OnNode)
{
    const char* In = Bytes.data();
    const char* const End = In + Bytes.size();
    const auto Left = [&] { return std::uint64_t(End - In); };
    const auto U32 = [&] {
        const std::uint32_t Value = qFromLittleEndian<std::uint32_t>(In);
        In += 4;
        return Value;
    };
    if (Left() < sizeof Magic + 8 || std::memcmp(In, Magic, sizeof Magic) != 0)
        Fail("the data is not a node stream");
    In += sizeof Magic;
    if (U32() != NodeStreamVersion)
        Fail("the node stream has a version this program does not read");
    const std::uint32_t TopCount = U32();
    if (TopCount == 0)
        Fail("the node stream holds no nodes");

    // Nodes announced but not read yet; each needs MinNodeSize bytes, which bounds every
    // count and the nesting by the stream's size before anything is allocated for them, and
    // lets a node's fixed fields be read once the bytes left hold them.
    std::uint64_t Pending = TopCount;
    if (Pending * MinNodeSize > Left())
        Fail("the node stream announces more nodes than it holds");
    // Children still to read at each open level; the top nodes are the bottom entry.
    std::vector<std::uint32_t> Open{TopCount};
    while (!Open.empty()) {
        if (Open.back() == 0) {
            Open.pop_back();
            continue;
        }
        --Open.back();
        --Pending;
        // This node's MinNodeSize bytes are there: Pending * MinNodeSize <= Left() held.
        const std::uint8_t CheckType = std::uint8_t(In[0]);
        const std::uint8_t CheckState = std::uint8_t(In[1]);
        In += 2;
        if (CheckType > ctTriStateCheckBox || CheckState > csCheckedNormal)
            Fail("the node stream holds an unknown check box or state");
        const std::uint32_t CaptionSize = U32();
        if (CaptionSize % 2)
            Fail("a caption in the node stream has an odd length");
        // The caption, then at least the user data's length and the child count.
        if (std::uint64_t(CaptionSize) + 8 > Left())
            Fail("the node data ends too early");
        const QByteArrayView Caption(In, CaptionSize);
        In += CaptionSize;
        const std::uint32_t DataSize = U32();  // user data: nobody reads it back
        if (std::uint64_t(DataSize) + 4 > Left())
            Fail("the node data ends too early");
        In += DataSize;
        const std::uint32_t Children = U32();
        Pending += Children;
        if (Pending * MinNodeSize > Left())
            Fail("the node stream announces more nodes than it holds");
        OnNode(std::uint32_t(Open.size() - 1), TCheckType(CheckType), TCheckState(CheckState), Caption);
        if (Children)
            Open.push_back(Children);
    }
    if (Left() != 0)
        Fail("the node stream has bytes after its last node");
}

}  // namespace

TStreamedNodes ReadNodeStream(QByteArrayView Bytes)
{
    TStreamedNodes Nodes;
    // The stream's size bounds the node count; reserve for it, within reason, up front.
    const std::size_t MostNodes = std::size_t(std::min<std::uint64_t>(std::uint64_t(Bytes.size()) / MinNodeSize, 1u << 22));
    Nodes.reserve(MostNodes);
    UseHugePagesFor(Nodes.data(), MostNodes * sizeof(TStreamedNode));
    // Every caption goes into one block that they all share, as it is read: one allocation
    // for a whole paste. The stream's size bounds their units; pages past the last caption
    // are never touched, and go back to the system once it is in.
    QString Block(Bytes.size() / 2, Qt::Uninitialized);
    TSharedText Shared(Block);  // declared after Block, so it goes first
    char16_t* const Units = Shared.Units();
    char16_t* Out = Units;
    UseHugePagesFor(Out, std::size_t(Block.size()) * 2);
    WalkNodeStream(Bytes, [&](std::uint32_t Depth, TCheckType CheckType, TCheckState CheckState, QByteArrayView Caption) {
        const qsizetype Length = Caption.size() / 2;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(Out, Caption.data(), std::size_t(Caption.size()));
        } else {
            for (qsizetype K = 0; K < Length; ++K)
                Out[K] = qFromLittleEndian<char16_t>(Caption.data() + 2 * K);
        }
        Nodes.push_back({Depth, true, CheckType, CheckState, Shared.Part(Out, Length)});
        Out += Length;
    });
    Shared.ReleaseAfter(Out);
    return Nodes;
}

namespace {

// A caption's units as a view: in place where the stream's bytes can be read as units (this
// machine is little-endian and they are aligned), else copied into Scratch.
QStringView CaptionUnits(QByteArrayView Caption, std::u16string& Scratch)
{
    const qsizetype Units = Caption.size() / 2;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        if (reinterpret_cast<std::uintptr_t>(Caption.data()) % alignof(char16_t) == 0)
            return QStringView(reinterpret_cast<const char16_t*>(Caption.data()), Units);
    }
    Scratch.resize(std::size_t(Units));
    for (qsizetype K = 0; K < Units; ++K)
        Scratch[std::size_t(K)] = qFromLittleEndian<char16_t>(Caption.data() + 2 * K);
    return QStringView(Scratch);
}

[[noreturn]] void FailLength() { Fail("the node stream's text is not the length it was given"); }

}  // namespace

QString NodeStreamText(QByteArrayView Bytes, std::uint64_t Length)
{
    CheckOutlineTextLength(Length);
    QString Text(qsizetype(Length), Qt::Uninitialized);
    char16_t* Out = reinterpret_cast<char16_t*>(Text.data());
    const char16_t* const End = Out + Length;
    UseHugePagesFor(Out, std::size_t(Length) * 2);
    std::u16string Scratch;
    WalkNodeStream(Bytes, [&](std::uint32_t Depth, TCheckType, TCheckState, QByteArrayView Caption) {
        const QStringView Units = CaptionUnits(Caption, Scratch);
        if (std::uint64_t(End - Out) < OutlineLineLength(Depth, Units.size()))
            FailLength();
        Out = std::copy_n(Units.utf16(), Units.size(), PutIndentation(Out, Depth));
        *Out++ = u'\n';
    });
    if (Out != End)
        FailLength();
    return Text;
}

QByteArray NodeStreamUtf8Text(QByteArrayView Bytes, std::uint64_t Length)
{
    CheckOutlineTextLength(Length);
    // Room for the most a unit can take as UTF-8; only the pages written are ever touched.
    const std::uint64_t MostBytes = 3 * Length;
    QByteArray Text(qsizetype(MostBytes), Qt::Uninitialized);
    char* Out = Text.data();
    UseHugePagesFor(Out, std::size_t(MostBytes));
    // Each caption on its own: a lone surrogate at a caption's end must not pair with anything after it.
    QStringEncoder Encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    std::u16string Scratch;
    std::uint64_t Left = Length;
    WalkNodeStream(Bytes, [&](std::uint32_t Depth, TCheckType, TCheckState, QByteArrayView Caption) {
        const QStringView Units = CaptionUnits(Caption, Scratch);
        const std::uint64_t Line = OutlineLineLength(Depth, Units.size());
        if (Left < Line)
            FailLength();
        Left -= Line;
        Out = Encoder.appendToBuffer(std::fill_n(Out, Depth, '\t'), Units);
        *Out++ = '\n';
    });
    if (Left != 0)
        FailLength();
    Text.truncate(Out - Text.constData());
    return Text;
}

TStreamedNodes ReadOutlineText(QString Text, const TBadLineHandler& OnBadLine, const TReadPoll& KeepGoing)
{
    constexpr qsizetype PollEvery = 8192;  // lines: a clock read per poll costs nothing then
    TStringList List;
    List.SetText(std::move(Text));
    TStreamedNodes Nodes;
    QStringView Line;
    for (qsizetype LineNumber = 1; List.NextLine(Line); ++LineNumber) {
        if (KeepGoing && LineNumber % PollEvery == 0 && !KeepGoing(List.BytesUsed() / 2, LineNumber))
            break;
        qsizetype Level = 0;
        while (Level < Line.size() && (Line[Level] == u'\t' || Line[Level] == u' '))
            ++Level;
        const QStringView Caption = Line.sliced(Level);
        // Placed relative to the last accepted line: the same level, one deeper, or shallower.
        if (!Nodes.empty() && Level > qsizetype(Nodes.back().Depth) + 1) {
            if (OnBadLine)
                OnBadLine(LineNumber, Caption);
            continue;
        }
        const std::uint32_t Depth = Nodes.empty() ? 0 : std::uint32_t(Level);
        Nodes.push_back({Depth, false, ctNone, csUncheckedNormal, List.Share(Caption)});
    }
    return Nodes;
}
