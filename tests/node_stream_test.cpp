// The node record and the tree's node stream: exact bytes, damaged input, depth.
#include "tree_assertions.h"
#include "tree_text.h"

#include "Unit1.h"

#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Calls the form's save handler directly on an empty stream, so the result is the node's record
// alone, without the check bytes, caption and lengths that the tree's node stream puts around it.
QByteArray Record(TForm1& Form, PVirtualNode Node)
{
    TMemoryStream Stream;
    Form.vst1SaveNode(Form.vst1, Node, Stream);
    return Stream.Bytes();
}

// Bytes is a little-endian 32-bit count followed by the caption's UTF-16 units. The count is in
// units, neither bytes nor characters: "abc" gives 3 and then six bytes.
struct TRecordCase {
    const char* Name;
    QString Caption;
    QString NewText;  // set through vst1NewText when not null
    QByteArray Bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// TRecordCase.
void PrintTo(const TRecordCase& Case, std::ostream* Out) { *Out << Case.Name; }

class NodeRecord : public ::testing::TestWithParam<TRecordCase> {};

}  // namespace

TEST_P(NodeRecord, HoldsTheCaptionLengthThenItsUnits)
{
    TForm1 Form;
    const PVirtualNode Node = Form.vst1->AddChild(nullptr);
    static_cast<PNodeData>(Form.vst1->GetNodeData(Node))->Caption = GetParam().Caption;
    // Null and empty differ here: a case with {} skips the handler, while an empty but non-null
    // string would still go through it.
    if (!GetParam().NewText.isNull()) {
        Form.vst1NewText(Form.vst1, Node, -1, GetParam().NewText);
        EXPECT_EQ(Form.vst1->Text(Node), GetParam().NewText);
    }
    EXPECT_EQ(Record(Form, Node).toHex(' '), GetParam().Bytes.toHex(' '));
}

// The clef U+1D11E lies outside the BMP and is stored as the surrogates D834 DD1E, hence a count
// of 2 for one character. Spaces in the hex are skipped by fromHex.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeRecord,
    ::testing::Values(
        TRecordCase{"Abc", "abc", {}, QByteArray::fromHex("03000000 610062006300")},
        TRecordCase{"Empty", "", {}, QByteArray::fromHex("00000000")},
        TRecordCase{"OutsideTheBmp", QStringLiteral("𝄞"), {}, QByteArray::fromHex("02000000 34d81edd")},
        TRecordCase{"AfterNewText", "old", QStringLiteral("新"), QByteArray::fromHex("01000000 b065")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Without a node not even the count is written, whereas an empty caption still yields four zero
// bytes.
TEST(NodeRecord, WithoutANodeNothingIsWritten)
{
    TForm1 Form;
    EXPECT_TRUE(Record(Form, nullptr).isEmpty());
}

namespace {

// A stream of "A[B+,C[D]]" written by the main window's tree, so each node's user data is its
// record: every node takes 2 + 4 + 2 (caption) + 4 + 6 (record) + 4 = 22 bytes after a
// 12-byte header.
QByteArray SampleStream()
{
    TForm1 Form;
    TVirtualStringTree& Tree = *Form.vst1;
    const auto Add = [&](PVirtualNode Parent, const char* Caption) {
        const PVirtualNode Node = Tree.AddChild(Parent);
        Form.vst1NewText(&Tree, Node, -1, QString::fromLatin1(Caption));
        return Node;
    };
    const PVirtualNode A = Add(nullptr, "A");
    const PVirtualNode B = Add(A, "B");
    Add(Add(A, "C"), "D");
    // Ticking B while its sibling C stays unticked makes A mixed, which is the state the layout
    // test expects in A's second byte.
    Tree.SetCheckState(B, csCheckedNormal);
    return Tree.SaveNodes(A);
}

// These hold only while each sample caption is one UTF-16 unit. Offsets within a node: 0 check
// type, 1 check state, 2 caption length in bytes, 6 caption, 8 user data length, 12 user data, 18
// child count. The damage cases below rely on them.
constexpr qsizetype NodeSize = 22;
constexpr qsizetype FirstNode = 12;

// Bytes is taken by value and data() detaches it, so the caller's array keeps its contents. Four
// bytes must exist from At onwards.
QByteArray WithU32(QByteArray Bytes, qsizetype At, std::uint32_t Value)
{
    qToLittleEndian(Value, Bytes.data() + At);
    return Bytes;
}

// Make is a plain function pointer, so the lambdas in the table must not capture anything.
struct TDamage {
    const char* Name;
    QByteArray (*Make)(QByteArray Good);
};

void PrintTo(const TDamage& Damage, std::ostream* Out) { *Out << Damage.Name; }

class DamagedNodeStream : public ::testing::TestWithParam<TDamage> {};

}  // namespace

TEST(NodeStream, HasTheDocumentedLayout)
{
    const QByteArray Bytes = SampleStream();
    ASSERT_EQ(Bytes.size(), FirstNode + 4 * NodeSize);
    // Four magic bytes, then version 1 and the number of top nodes, 1, each as a little-endian
    // 32-bit value.
    EXPECT_EQ(Bytes.first(FirstNode).toHex(' '), "4c 54 4e 53 01 00 00 00 01 00 00 00");
    // A: tri-state box, mixed; caption "A"; its record; two children.
    EXPECT_EQ(Bytes.sliced(FirstNode, NodeSize).toHex(' '),
              "01 01 02 00 00 00 41 00 06 00 00 00 01 00 00 00 41 00 02 00 00 00");
    // Nodes come back in pre-order, A, B, C, D, so index 3 is D, two levels below A.
    const TStreamedNodes Nodes = ReadNodeStream(Bytes);
    ASSERT_EQ(Nodes.size(), 4u);
    EXPECT_EQ(Nodes[1].Caption, "B");
    EXPECT_EQ(Nodes[1].CheckState, csCheckedNormal);
    EXPECT_EQ(Nodes[3].Depth, 2u);
}

TEST_P(DamagedNodeStream, IsRefusedAndTheTreeStaysAsItWas)
{
    const QByteArray Bad = GetParam().Make(SampleStream());
    TCaptionTree Tree;
    const auto N = Tree.Build("X[Y],Z");
    // The tick gives the tree check states to lose, so the comparison of texts also notices a
    // refused paste that altered them.
    Tree.SetCheckState(N[1], csCheckedNormal);
    const QString Before = TreeText(Tree, true);
    QMimeData Data;
    Data.setData(NodeStreamMimeType, Bad);
    Data.setText("text is not used when there is a node stream");
    QString Why;
    EXPECT_FALSE(Tree.InsertNodes(Data, N[0], nullptr, &Why));
    EXPECT_FALSE(Why.isEmpty());
    EXPECT_EQ(TreeText(Tree, true), Before);
    EXPECT_EQ(Tree.TotalCount(), 3u);
    EXPECT_TRUE(TreeIsSound(Tree));
}

// Most cases spoil one field and leave the rest intact. MoreNestingThanBytes writes at 12 + 3 * 22
// + 18 = 96, the child count of D and the last four bytes, so the promised child has no bytes
// left. CaptionPastTheEnd uses an even length, so that it cannot be refused for being odd.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedNodeStream,
    ::testing::Values(
        TDamage{"Empty", [](QByteArray) { return QByteArray(); }},
        TDamage{"WrongMagic", [](QByteArray B) { B[0] = 'X'; return B; }},
        TDamage{"WrongVersion", [](QByteArray B) { return WithU32(B, 4, 2); }},
        TDamage{"NoNodes", [](QByteArray B) { return WithU32(B.first(FirstNode), 8, 0); }},
        TDamage{"HeaderOnly", [](QByteArray B) { return B.first(FirstNode); }},
        TDamage{"TruncatedByOneByte", [](QByteArray B) { B.chop(1); return B; }},
        TDamage{"TruncatedInsideANode", [](QByteArray B) { return B.first(FirstNode + NodeSize + 5); }},
        TDamage{"TrailingByte", [](QByteArray B) { return B + '\0'; }},
        TDamage{"TooManyTopNodes", [](QByteArray B) { return WithU32(B, 8, 0xFFFFFFFF); }},
        TDamage{"TwoTopNodesButOne", [](QByteArray B) { return WithU32(B, 8, 2); }},
        TDamage{"TooManyChildren", [](QByteArray B) { return WithU32(B, FirstNode + 18, 0xFFFFFFFF); }},
        TDamage{"MoreNestingThanBytes",
                [](QByteArray B) { return WithU32(B, FirstNode + 3 * NodeSize + 18, 1); }},
        TDamage{"OddCaptionLength", [](QByteArray B) { return WithU32(B, FirstNode + 2, 3); }},
        TDamage{"CaptionPastTheEnd", [](QByteArray B) { return WithU32(B, FirstNode + 2, 0x7FFFFFFE); }},
        TDamage{"UserDataPastTheEnd", [](QByteArray B) { return WithU32(B, FirstNode + 8, 0xFFFFFFFF); }},
        TDamage{"UnknownCheckState", [](QByteArray B) { B[FirstNode + NodeSize + 1] = 3; return B; }},
        TDamage{"UnknownCheckType", [](QByteArray B) { B[FirstNode] = 2; return B; }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The text's length is known from the copy itself, and every way of making the text refuses
// it above the limit, before writing any of it.
TEST(OutlineText, IsCountedWhenCopiedAndRefusedAboveTheLimit)
{
    // Each line is one tab per level, the caption and a newline. The last shape has an empty
    // caption, whose line is just its tab and newline.
    const struct {
        const char* Shape;
        QString Text;
    } Cases[] = {
        {"A", "A\n"},
        {"A[B,C[D]]", "A\n\tB\n\tC\n\t\tD\n"},
        {"A[B[C[D[E]]]]", "A\n\tB\n\t\tC\n\t\t\tD\n\t\t\t\tE\n"},
        {"X[,𝄞[新]]", QStringLiteral("X\n\t\n\t𝄞\n\t\t新\n")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Shape);
        TCaptionTree Tree;
        const PVirtualNode Top = Tree.Build(Case.Shape)[0];
        std::uint64_t Length = 0;
        const QByteArray Stream = Tree.SaveNodes(Top, &Length);
        const TStreamedNodes Nodes = ReadNodeStream(Stream);
        EXPECT_EQ(Length, std::uint64_t(Case.Text.size()));
        EXPECT_EQ(OutlineTextLength(Nodes), Length);
        {
            // The inner braces end this object's life before the lower limit is made. A text
            // exactly as long as the limit is still allowed.
            const TTextLimit AtTheText(Length);
            EXPECT_EQ(NodeStreamText(Stream, Length), Case.Text);
            // Length counts UTF-16 units for this writer too: the last shape has 12 units but 16
            // bytes of UTF-8.
            EXPECT_EQ(NodeStreamUtf8Text(Stream, Length), Case.Text.toUtf8());
            EXPECT_EQ(WriteOutlineText(Nodes), Case.Text);
        }
        const TTextLimit BelowIt(Length - 1);
        EXPECT_THROW(NodeStreamText(Stream, Length), ENodeStreamError);
        EXPECT_THROW(NodeStreamUtf8Text(Stream, Length), ENodeStreamError);
        EXPECT_THROW(WriteOutlineText(Nodes), ENodeStreamError);
    }
    // A damaged stream, or one whose text is not as long as it is said to be, has no text.
    const QByteArray Sample = SampleStream();
    const std::uint64_t SampleLength = 12;  // "A\n\tB\n\tC\n\t\tD\n"
    EXPECT_EQ(NodeStreamText(Sample, SampleLength), "A\n\tB\n\tC\n\t\tD\n");
    // A stated length one too short or one too long must be refused alike, even though the stream
    // itself is intact.
    for (const std::uint64_t Wrong : {SampleLength - 1, SampleLength + 1}) {
        EXPECT_THROW(NodeStreamText(Sample, Wrong), ENodeStreamError);
        EXPECT_THROW(NodeStreamUtf8Text(Sample, Wrong), ENodeStreamError);
    }
    // The stated length is the right one here, so only the missing last byte can cause the
    // refusal.
    EXPECT_THROW(NodeStreamText(Sample.chopped(1), SampleLength), ENodeStreamError);
    EXPECT_THROW(NodeStreamUtf8Text(Sample.chopped(1), SampleLength), ENodeStreamError);
}

TEST(NodeStream, AMillionNestedNodesAreReadInsertedCopiedAndDestroyed)
{
    constexpr std::uint32_t Depth = 1'000'000;
    QByteArray Bytes = QByteArray::fromHex("4c544e53 01000000 01000000");
    // One 16-byte node: check type 1, unticked, caption "x", no user data, one child. As nodes are
    // in pre-order, repeating it Depth - 1 times and ending with a childless node forms a single
    // chain.
    const QByteArray Parent = QByteArray::fromHex("0100 02000000 7800 00000000 01000000");
    Bytes.reserve(Bytes.size() + Depth * Parent.size());
    for (std::uint32_t I = 1; I < Depth; ++I)
        Bytes.append(Parent);
    Bytes.append(QByteArray::fromHex("0100 02000000 7800 00000000 00000000"));

    auto Tree = std::make_unique<TCaptionTree>();
    const PVirtualNode Top = Tree->Add(nullptr, "top");
    Tree->SetCheckState(Top, csCheckedNormal);
    QMimeData Data;
    Data.setData(NodeStreamMimeType, Bytes);
    ASSERT_TRUE(Tree->InsertNodes(Data, Top));
    EXPECT_EQ(Tree->TotalCount(), Depth + 1);
    // Walked with a loop, since recursion a million levels deep would exhaust the stack.
    PVirtualNode Deepest = Tree->GetFirstChild(Top);
    while (Deepest->FirstChild)
        Deepest = Tree->GetFirstChild(Deepest);
    EXPECT_EQ(Tree->GetNodeLevel(Deepest), Depth);
    EXPECT_EQ(Tree->Text(Deepest), "x");
    EXPECT_EQ(Tree->CheckState(Top), csUncheckedNormal);  // the restored chain is unticked
    EXPECT_TRUE(TreeIsSound(*Tree));
    std::uint64_t TextLength = 0;
    EXPECT_EQ(Tree->SaveNodes(Tree->GetFirstChild(Top), &TextLength), Bytes);
    // Tabs add up to 0 + 1 + ... + (Depth - 1), and each node adds its "x" and a newline. For a
    // depth of 4 that is 6 + 8 = 14. The casts come before the multiplication because the product
    // does not fit in 32 bits.
    EXPECT_EQ(TextLength, std::uint64_t(Depth) * (Depth - 1) / 2 + 2 * std::uint64_t(Depth));
    EXPECT_THROW(NodeStreamText(Bytes, TextLength), ENodeStreamError);  // half a trillion tabs: never written
    Tree.reset();
}

TEST(NodeStream, AFailureMidwayLeavesNoHalfPaste)
{
    TCaptionTree Tree;
    const auto N = Tree.Build("X[Y]");
    // Keeps the handler the tree already had, so that captions are still stored on the calls that
    // do not throw.
    const auto Restore = Tree.OnNewText;
    int Calls = 0;
    Tree.OnNewText = [&](TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, const QString& Text) {
        // Throwing on the third call means two captions have already been set, so there is a
        // partly built paste to undo.
        if (++Calls == 3)
            throw std::bad_alloc();
        Restore(Sender, Node, Column, Text);
    };
    QMimeData Data;
    Data.setData(NodeStreamMimeType, SampleStream());
    QString Why;
    EXPECT_FALSE(Tree.InsertNodes(Data, N[0], nullptr, &Why));
    EXPECT_EQ(Why, "there is not enough memory for the nodes");
    EXPECT_EQ(TreeText(Tree, true), "X[Y]");
    EXPECT_EQ(Tree.TotalCount(), 2u);
    EXPECT_TRUE(TreeIsSound(Tree));

    // Moves the counter past 3, so the handler no longer throws and the same data can be pasted
    // into the same tree.
    Calls = 10;
    ASSERT_TRUE(Tree.InsertNodes(Data, N[0], N[1]));
    // A lands before Y because N[1] was given as the node to insert before, and X turns mixed
    // because its new child A is mixed.
    EXPECT_EQ(TreeText(Tree, true), "X~[A~[B+,C[D]],Y]");
}

// Many small writes keep every byte in order, and what is taken holds no spare room: a copied
// subtree sits on the clipboard for as long as the user likes.
TEST(MemoryStream, HoldsAtMostTwiceItsBytes)
{
    TMemoryStream Stream;
    QByteArray Expected;
    for (int I = 0; I < 100000; ++I) {
        // Pieces grow from 2 to 6 bytes and each is different, so a lost, repeated or swapped
        // write changes the result.
        const QByteArray Piece = QByteArray::number(I) + ' ';
        Stream.Write(Piece.constData(), std::size_t(Piece.size()));
        Expected += Piece;
    }
    EXPECT_EQ(Stream.Position(), std::size_t(Expected.size()));
    const QByteArray Taken = Stream.TakeBytes();
    EXPECT_EQ(Taken, Expected);
    EXPECT_LE(Taken.capacity(), 2 * Taken.size());
    // Taking the bytes also empties the stream, so its position is back at zero.
    EXPECT_EQ(Stream.Position(), 0u);
}
