// Copy, cut, paste and drop through the real view: keys, the clipboard and drop events.
#include "tree_assertions.h"
#include "tree_text.h"

#include "Unit1.h"
#include "platform/dialogs.h"
#include "platform/read_progress.h"
#include "platform/tree/transfer/drag_payload.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSysInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace {

const QString OneBadLine =
    QStringLiteral("1 line was left out, as it goes two or more levels deeper than the line taken before it:");

// Two main windows, as two instances of the program would show them, with outlines built
// through the window's own handlers.
class Transfer : public ::testing::Test {
protected:
    Transfer()
    {
        for (TForm1* Form : {&Source, &Target}) {
            Form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        }
        QGuiApplication::clipboard()->clear();
    }
    ~Transfer() override
    {
        for (TForm1* Form : {&Source, &Target}) {
            EXPECT_TRUE(TreeIsSound(*Form->vst1));
            EXPECT_FALSE(Form->vst1->grab().isNull());
        }
    }

    static std::vector<PVirtualNode> Build(TForm1& Form, const QString& Text)
    {
        TCaptionTree Shape;
        Shape.Build(Text);
        std::vector<PVirtualNode> Made;
        std::vector<PVirtualNode> Parents{nullptr};
        for (PVirtualNode Node = Shape.GetFirst(); Node; Node = Shape.GetNext(Node)) {
            Parents.resize(Node->Level + 1);
            const PVirtualNode New = Form.vst1->AddChild(Parents.back());
            Form.vst1NewText(Form.vst1, New, -1, Shape.Text(Node));
            Made.push_back(New);
            Parents.push_back(New);
        }
        return Made;
    }

    static void Key(TForm1& Form, PVirtualNode Focus, int Key, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
    {
        Form.vst1->SetFocusedNode(Focus);
        QTest::keyClick(Form.vst1, Qt::Key(Key), Modifiers);
    }

    static bool Dimmed(TForm1&, PVirtualNode Node) { return Node->CutMark; }

    TMessageRecorder Recorder;
    TForm1 Source;
    TForm1 Target;
};

}  // namespace

TEST_F(Transfer, CopyInOneTreeAndPasteIntoAnotherKeepsStructureCaptionsAndChecks)
{
    const auto S = Build(Source, QStringLiteral("A[B,C[D,𝄞]],E"));
    Source.vst1->SetCheckState(S[1], csCheckedNormal);
    Source.vst1->SetCheckState(S[3], csCheckedNormal);
    const auto T = Build(Target, "X,Y");
    Target.vst1->SetCheckState(T[0], csCheckedNormal);

    Key(Source, S[0], Qt::Key_C);
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(Data);
    EXPECT_EQ(Data->text(), QStringLiteral("A\n\tB\n\tC\n\t\tD\n\t\t𝄞\n"));
    EXPECT_EQ(Data->data("text/plain"), QStringLiteral("A\n\tB\n\tC\n\t\tD\n\t\t𝄞\n").toUtf8());  // another program's request
    // Each node's record travels as its user-data chunk.
    EXPECT_TRUE(Data->data(NodeStreamMimeType).contains(QByteArray::fromHex("06000000 01000000 4100")));

    Key(Target, T[0], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1, true), QStringLiteral("X~[A~[B+,C~[D+,𝄞]]],Y"));
    Key(Target, nullptr, Qt::Key_V);  // with no focus: a new top-level node
    EXPECT_EQ(TreeText(*Target.vst1), QStringLiteral("X[A[B,C[D,𝄞]]],Y,A[B,C[D,𝄞]]"));
    EXPECT_TRUE(TreeIsSound(*Target.vst1));
    EXPECT_EQ(TreeText(*Source.vst1, true), QStringLiteral("A~[B+,C~[D+,𝄞]],E"));
    EXPECT_TRUE(Recorder.Messages.isEmpty());
}

TEST_F(Transfer, CutThenPasteMovesAndKeepsTheNodesExpansionAndTheFocus)
{
    const auto S = Build(Source, "A[B[C]],D");
    Source.vst1->SetExpanded(S[0], true);
    Source.vst1->SetExpanded(S[1], true);

    Key(Source, S[1], Qt::Key_X);
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]],D");  // nothing goes before the paste
    EXPECT_TRUE(Dimmed(Source, S[1]) && Dimmed(Source, S[2]));
    EXPECT_FALSE(Dimmed(Source, S[0]));

    Key(Source, S[3], Qt::Key_V);
    EXPECT_EQ(TreeText(*Source.vst1), "A,D[B[C]]");
    EXPECT_TRUE(Source.vst1->Expanded(S[1]));
    EXPECT_EQ(Source.vst1->FocusedNode(), S[3]);
    EXPECT_FALSE(Dimmed(Source, S[1]));
    Key(Source, S[0], Qt::Key_V);  // the marks are gone: a second paste copies
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]],D[B[C]]");
}

TEST_F(Transfer, CopyOrEscAfterACutKeepTheCutNodes)
{
    const auto S = Build(Source, "A[B],C");
    Key(Source, S[1], Qt::Key_X);
    Key(Source, S[0], Qt::Key_C);
    EXPECT_FALSE(Dimmed(Source, S[1]));
    Key(Source, S[2], Qt::Key_V);
    EXPECT_EQ(TreeText(*Source.vst1), "A[B],C[A[B]]");

    Key(Source, S[1], Qt::Key_X);
    Key(Source, S[1], Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(Dimmed(Source, S[1]));
    Key(Source, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Source.vst1), "A[B],C[A[B]],B");
}

TEST_F(Transfer, CutNodesCannotBePastedIntoTheirOwnSubtree)
{
    const auto S = Build(Source, "A[B[C]]");
    Key(Source, S[1], Qt::Key_X);
    Key(Source, S[2], Qt::Key_V);
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]]");
    EXPECT_EQ(Recorder.Messages.size(), 1);
    EXPECT_TRUE(Dimmed(Source, S[1]));  // still cut: the user may paste elsewhere
}

TEST_F(Transfer, PastedTextIsReadAsAnOutlineBelowTheTarget)
{
    const auto T = Build(Target, "X,Y");
    QGuiApplication::clipboard()->setText(QStringLiteral("P\n\tQ\n\t\t\tbad\r\n\t R\nS"));
    Key(Target, T[1], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), "X,Y[P[Q[R]],S]");
    EXPECT_EQ(Recorder.Messages, QStringList{OneBadLine + "\nline 3: bad"});

    // Text is already decoded: a leading U+FEFF is a character, not a byte-order mark.
    QGuiApplication::clipboard()->setText(QStringLiteral("\uFEFFZ"));
    Key(Target, T[0], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), QStringLiteral("X[\uFEFFZ],Y[P[Q[R]],S]"));
}

TEST_F(Transfer, ADamagedStreamOnTheClipboardIsRefusedWithAMessage)
{
    const auto T = Build(Target, "X");
    auto* Data = new QMimeData;
    Data->setData(NodeStreamMimeType, QByteArray::fromHex("4c544e53 01000000 01000000 0100"));
    QGuiApplication::clipboard()->setMimeData(Data);
    Key(Target, T[0], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), "X");
    ASSERT_EQ(Recorder.Messages.size(), 1);
    EXPECT_TRUE(Recorder.Messages[0].startsWith("Cannot paste: ")) << Recorder.Messages[0].toStdString();
}

namespace {

// Delivers a drop the way the platform does: enter, move, drop at At; what the tree did.
Qt::DropAction DeliverDrop(TVirtualStringTree& Into, QPoint At, const QMimeData& Data, Qt::KeyboardModifiers Modifiers)
{
    QWidget* Viewport = Into.viewport();
    const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Viewport, &Enter);
    if (!Enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Viewport, &Move);
    if (!Move.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent Drop(At, Actions, &Data, Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Viewport, &Drop);
    return Drop.isAccepted() ? Drop.dropAction() : Qt::IgnoreAction;
}

// Runs drags started by the trees without a platform drag: the drag enters Into's viewport,
// moves to At and drops there, the way the platform would deliver it.
class TDropScript {
public:
    TDropScript(TVirtualStringTree& Into, QPoint At, Qt::KeyboardModifiers Modifiers = {})
    {
        TVirtualStringTree::SetDragRunner([&Into, At, Modifiers, this](QDrag& Drag) {
            Result = DeliverDrop(Into, At, *Drag.mimeData(), Modifiers);
        });
    }
    ~TDropScript() { TVirtualStringTree::SetDragRunner(nullptr); }
    Qt::DropAction Result = Qt::IgnoreAction;
};

// Starts a drag of Node with the mouse, as a user does.
void DragWithMouse(TVirtualStringTree& Tree, PVirtualNode Node)
{
    QWidget* Viewport = Tree.viewport();
    const QPoint From = Tree.GetDisplayRect(Node).center();
    QTest::mousePress(Viewport, Qt::LeftButton, {}, From);
    QTest::mouseMove(Viewport, From + QPoint(30, 5));
    QTest::mouseMove(Viewport, From + QPoint(60, 10));
    QTest::mouseRelease(Viewport, Qt::LeftButton, {}, From + QPoint(60, 10));
}

QPoint Centre(TVirtualStringTree& Tree, PVirtualNode Node) { return Tree.GetDisplayRect(Node).center(); }
QPoint TopEdge(TVirtualStringTree& Tree, PVirtualNode Node) { return Tree.GetDisplayRect(Node).topLeft() + QPoint(20, 1); }
QPoint BottomEdge(TVirtualStringTree& Tree, PVirtualNode Node) { return Tree.GetDisplayRect(Node).bottomLeft() + QPoint(20, -1); }

}  // namespace

TEST_F(Transfer, DraggingWithinTheTreeMovesOntoANodeOrBetweenNodes)
{
    const auto S = Build(Source, "A[B[C]],D,E");
    Source.vst1->FullExpand();
    {
        TDropScript Script(*Source.vst1, Centre(*Source.vst1, S[3]));
        DragWithMouse(*Source.vst1, S[1]);
        EXPECT_EQ(Script.Result, Qt::MoveAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "A,D[B[C]],E");
    {
        TDropScript Script(*Source.vst1, TopEdge(*Source.vst1, S[0]));
        DragWithMouse(*Source.vst1, S[4]);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "E,A,D[B[C]]");
    {
        TDropScript Script(*Source.vst1, Centre(*Source.vst1, S[0]), Qt::ControlModifier);
        DragWithMouse(*Source.vst1, S[3]);
        EXPECT_EQ(Script.Result, Qt::CopyAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "E,A[D[B[C]]],D[B[C]]");
}

// The cut marks show what the next paste moves: nodes dragged out of the cut subtree lose
// them, nodes dragged or dropped into it get them, and once the cut is over no node keeps any.
TEST_F(Transfer, CutMarksFollowNodesDraggedOutOfAndIntoTheCut)
{
    const auto S = Build(Source, "A[B[C],D],E");
    const PVirtualNode A = S[0], B = S[1], C = S[2], D = S[3], E = S[4];
    Source.vst1->FullExpand();
    const auto DimmedText = [this] {
        QStringList Shown;
        for (PVirtualNode Node = Source.vst1->GetFirst(); Node; Node = Source.vst1->GetNext(Node))
            if (Dimmed(Source, Node))
                Shown << Source.vst1->Text(Node);
        return Shown.join(',');
    };
    const auto Drag = [this](PVirtualNode Node, PVirtualNode Onto, Qt::KeyboardModifiers Modifiers = {}) {
        {
            TDropScript Script(*Source.vst1, Centre(*Source.vst1, Onto), Modifiers);
            DragWithMouse(*Source.vst1, Node);
        }
        Source.vst1->FullExpand();
        return TreeText(*Source.vst1).toStdString();
    };
    Key(Source, A, Qt::Key_X);
    EXPECT_EQ(DimmedText(), "A,B,C,D");
    EXPECT_EQ(Drag(B, E), "A[D],E[B[C]]");
    EXPECT_EQ(DimmedText().toStdString(), "A,D");
    EXPECT_EQ(Drag(C, D), "A[D[C]],E[B]");
    EXPECT_EQ(DimmedText().toStdString(), "A,D,C");
    EXPECT_EQ(Drag(B, D, Qt::ControlModifier), "A[D[C,B]],E[B]");  // a copy into the cut
    EXPECT_EQ(DimmedText().toStdString(), "A,D,C,B");
    EXPECT_EQ(Drag(A, E), "E[B,A[D[C,B]]]");  // the cut itself moves whole
    EXPECT_EQ(DimmedText().toStdString(), "A,D,C,B");
    Key(Source, nullptr, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(DimmedText().toStdString(), "");
}

TEST_F(Transfer, AHoveredClosedNodeOpensAndTheEdgeBelowAnOpenNodeLandsFirstInside)
{
    const auto S = Build(Source, "A[B],C,D");
    TVirtualStringTree& Tree = *Source.vst1;
    bool Opened = false;
    TVirtualStringTree::SetDragRunner([&](QDrag& Drag) {
        const QMimeData& Data = *Drag.mimeData();
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(Centre(Tree, S[0]), Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Enter);
        QDragMoveEvent Move(Centre(Tree, S[0]), Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Move);
        EXPECT_TRUE(Move.isAccepted());
        Opened = QTest::qWaitFor([&] { return Tree.Expanded(S[0]); }, 30000);  // a one-second timer; Wine under load can be slow
        QDropEvent Drop(BottomEdge(Tree, S[0]), Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Drop);
    });
    DragWithMouse(Tree, S[3]);
    TVirtualStringTree::SetDragRunner(nullptr);
    EXPECT_TRUE(Opened);
    EXPECT_EQ(TreeText(Tree), "A[D,B],C");
}

TEST_F(Transfer, ANodeCannotBeDroppedIntoItsOwnSubtree)
{
    const auto S = Build(Source, "A[B[C]]");
    Source.vst1->FullExpand();
    for (const PVirtualNode Onto : {S[1], S[2]}) {
        TDropScript Script(*Source.vst1, Centre(*Source.vst1, Onto));
        DragWithMouse(*Source.vst1, S[1]);
        EXPECT_EQ(Script.Result, Qt::IgnoreAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]]");
}

TEST_F(Transfer, ADropFromAnotherTreeCopiesAndDroppedTextIsReadAsAnOutline)
{
    const auto S = Build(Source, "A[B]");
    Source.vst1->SetCheckState(S[1], csCheckedNormal);
    const auto T = Build(Target, "X");
    {
        TDropScript Script(*Target.vst1, Centre(*Target.vst1, T[0]));
        DragWithMouse(*Source.vst1, S[0]);
        EXPECT_EQ(Script.Result, Qt::CopyAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1, true), "A+[B+]");
    EXPECT_EQ(TreeText(*Target.vst1, true), "X+[A+[B+]]");

    QMimeData Text;
    Text.setText("P\n\t\tbad\n\tQ");
    EXPECT_EQ(DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), Text, {}), Qt::CopyAction);
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B],P[Q]]");
    EXPECT_EQ(Recorder.Messages, QStringList{OneBadLine + "\nline 2: bad"});

    Target.vst1->TreeOptions.MiscOptions -= toAcceptOLEDrop;
    EXPECT_EQ(DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), Text, {}), Qt::IgnoreAction);
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B],P[Q]]");
}

namespace {

QString Chain(int Levels)
{
    return QString("N[").repeated(Levels - 1) + "N" + QString("]").repeated(Levels - 1);
}

QString Flat(int Children)
{
    return "P[" + QStringList(Children, "c").join(',') + "]";
}

// Sets the drag data limit for as long as it lives.
class TDragLimit {
public:
    explicit TDragLimit(std::optional<qsizetype> Limit) : FPrevious(SetDragFormatLimit(Limit)) {}
    ~TDragLimit() { SetDragFormatLimit(FPrevious); }

private:
    std::optional<qsizetype> FPrevious;
};

}  // namespace

TEST_F(Transfer, ADragOffersItsNodesOnlyWhenStreamAndTextFitTheLimit)
{
    // The window's node takes 22 bytes in the stream with a one-letter caption, after a
    // 12-byte header; its text takes its depth in tabs, the letter and a line feed, counted
    // at three bytes a unit.
    const struct {
        QString Shape;
        qsizetype Limit;
        bool Whole;
    } Cases[] = {
        {"A[B]", 1000, true},
        {Chain(11), 1000, true},    // stream 254, text 3 * 77
        {Chain(44), 1000, false},   // stream 980, but text 3 * 1034
        {Flat(43), 980, true},      // stream 980, text 3 * 131
        {Flat(43), 979, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Shape.left(20).toStdString() + " in " + std::to_string(Case.Limit));
        Source.vst1->Clear();
        const PVirtualNode Top = Build(Source, Case.Shape)[0];
        const TDragLimit Limit(Case.Limit);
        const std::unique_ptr<QMimeData> Data = DragPayload(Source.vst1->CreateMimeData(Top));
        if (Case.Whole) {
            EXPECT_TRUE(Data->hasFormat(NodeStreamMimeType) && Data->hasText());
            EXPECT_FALSE(IsOversizedDrag(*Data));
        } else {
            EXPECT_FALSE(Data->hasFormat(NodeStreamMimeType) || Data->hasText());
            EXPECT_TRUE(IsOversizedDrag(*Data));
        }
    }
}

TEST_F(Transfer, AnOversizedDragIsRefusedByAnotherTreeAndStillMovesAndCopiesInItsOwn)
{
    const auto S = Build(Source, "A[B[C]],D");
    const auto T = Build(Target, "X");
    Source.vst1->FullExpand();
    const TDragLimit Limit(1);
    {
        TDropScript Script(*Target.vst1, Centre(*Target.vst1, T[0]));
        DragWithMouse(*Source.vst1, S[0]);
        EXPECT_EQ(Script.Result, Qt::IgnoreAction);
    }
    EXPECT_EQ(Recorder.Messages, QStringList{"Cannot drop: " + OversizedDragReason() + "."});
    EXPECT_EQ(TreeText(*Target.vst1), "X");
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]],D");
    {
        TDropScript Script(*Source.vst1, Centre(*Source.vst1, S[3]));
        DragWithMouse(*Source.vst1, S[1]);
        EXPECT_EQ(Script.Result, Qt::MoveAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "A,D[B[C]]");
    {
        TDropScript Script(*Source.vst1, Centre(*Source.vst1, S[0]), Qt::ControlModifier);
        DragWithMouse(*Source.vst1, S[3]);
        EXPECT_EQ(Script.Result, Qt::CopyAction);
    }
    EXPECT_EQ(TreeText(*Source.vst1), "A[D[B[C]]],D[B[C]]");
    EXPECT_EQ(Recorder.Messages.size(), 1);
}

namespace {

// The window the next message box opens over, when Show shows a real one.
QWidget* OwnerOfTheBox(const std::function<void()>& Show)
{
    const TShowMessageHandler Recording = SetShowMessageHandler(nullptr);
    QWidget* Owner = nullptr;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Owner = Box->parentWidget();
            if (Owner && !Owner->frameGeometry().contains(Box->frameGeometry().center()))
                ADD_FAILURE() << "the box is not over its window";
            Box->accept();
        }
    });
    Poll.start(10);
    Show();
    SetShowMessageHandler(Recording);
    return Owner;
}

}  // namespace

TEST_F(Transfer, ABoxAboutADropOpensOverTheWindowDroppedOnEvenWhenAnotherIsActive)
{
    const auto T = Build(Target, "X");
    Target.move(300, 200);
    const auto Activate = [](QWidget& Window) {
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    };
    Activate(Source);  // standing in for the program the drag comes from
    QMimeData Damaged;
    Damaged.setData(NodeStreamMimeType, "LTNS");
    EXPECT_EQ(OwnerOfTheBox([&] { DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), Damaged, {}); }), &Target);
    // Any other box opens over the active window, as before.
    Activate(Source);
    EXPECT_EQ(OwnerOfTheBox([] { ShowMessage("elsewhere"); }), &Source);
}

// A subtree whose caption or record is longer than a stream can hold (2^31 code units and up;
// here a limit lowered for the test) is not copied, cut or dragged: the user is told, and the
// clipboard, the cut marks and the other tree stay as they were.
TEST_F(Transfer, ASubtreeAStreamCannotHoldIsRefusedWithAMessage)
{
    const std::uint64_t Limit = SetNodeStreamFieldLimit(64);
    const auto RestoreLimit = qScopeGuard([&] { SetNodeStreamFieldLimit(Limit); });
    const auto S = Build(Source, "A[B],C");
    Source.vst1NewText(Source.vst1, S[1], -1, QString(40, u'b'));  // 80 bytes of caption, 84 of record
    const auto T = Build(Target, "X");
    struct TCase {
        const char* Name;
        bool SaveCaptions;
        const char* Message;
    };
    const TCase Cases[] = {
        {"caption", true, "a caption is too long to copy"},
        {"record", false, "a node's data is too large to copy"},
    };
    for (const TCase& Case : Cases) {
        if (Case.SaveCaptions)
            Source.vst1->TreeOptions.StringOptions += toSaveCaptions;
        else
            Source.vst1->TreeOptions.StringOptions -= toSaveCaptions;
        Key(Source, S[2], Qt::Key_X);  // C is cut: a paste would move it
        Recorder.Messages.clear();
        Key(Source, S[0], Qt::Key_C);
        Key(Source, S[0], Qt::Key_X);
        {
            TDropScript Script(*Target.vst1, Centre(*Target.vst1, T[0]));
            DragWithMouse(*Source.vst1, S[0]);
            EXPECT_EQ(Script.Result, Qt::IgnoreAction) << Case.Name;
        }
        const QString Why = QStringLiteral(": %1.").arg(QString::fromLatin1(Case.Message));
        EXPECT_EQ(Recorder.Messages, QStringList({"Cannot copy" + Why, "Cannot cut" + Why, "Cannot drag" + Why}))
            << Case.Name;
        EXPECT_TRUE(Dimmed(Source, S[2]) && !Dimmed(Source, S[0])) << Case.Name;
        EXPECT_EQ(TreeText(*Target.vst1), "X") << Case.Name;
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(NodeStreamMimeType), Source.vst1->SaveNodes(S[2]))
            << Case.Name;
    }
}

// A copy or cut whose text would pass the limit (lowered here) puts only its nodes on the
// clipboard and says so in a passing note, not a box; pasting and dragging into a tree still
// work, and a copy within the limit carries its text without a note.
TEST_F(Transfer, TextAboveTheLimitIsLeftOutWithANoteAndTheNodesStillTravel)
{
    const auto S = Build(Source, "A[B[C]],D");  // A's text "A\n\tB\n\t\tC\n" is 9 units
    const auto T = Build(Target, "X");
    const TTextLimit Limit(8);
    TNoticeRecorder Notes;
    QClipboard* Clipboard = QGuiApplication::clipboard();

    Key(Source, S[0], Qt::Key_C);
    const QMimeData* Data = Clipboard->mimeData();
    ASSERT_TRUE(Data);
    EXPECT_TRUE(Data->hasFormat(NodeStreamMimeType));
    EXPECT_FALSE(Data->hasText() || Data->formats().contains("text/plain"));
    EXPECT_EQ(Data->text(), QString());
    ASSERT_EQ(Notes.Notices.size(), 1);
    EXPECT_TRUE(Notes.Notices[0].startsWith("Copied as nodes only")) << Notes.Notices[0].toStdString();
    Key(Target, T[0], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B[C]]]");

    Key(Source, S[1], Qt::Key_C);  // "B\n\tC\n": within the limit
    EXPECT_EQ(Clipboard->mimeData()->text(), "B\n\tC\n");
    EXPECT_EQ(Notes.Notices.size(), 1);

    Key(Source, S[0], Qt::Key_X);
    EXPECT_FALSE(Clipboard->mimeData()->hasText());
    EXPECT_EQ(Notes.Notices.size(), 2);
    Key(Source, S[3], Qt::Key_V);  // the cut still moves
    EXPECT_EQ(TreeText(*Source.vst1), "D[A[B[C]]]");

    const TDragLimit DragLimit(1000);  // the stream fits a drag; the text is not offered
    {
        TDropScript Script(*Target.vst1, Centre(*Target.vst1, T[0]));
        DragWithMouse(*Source.vst1, S[3]);
        EXPECT_EQ(Script.Result, Qt::CopyAction);
    }
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B[C]],D[A[B[C]]]]");
    EXPECT_TRUE(Recorder.Messages.isEmpty()) << Recorder.Messages.join(" | ").toStdString();
}

// Asking our clipboard data for text never throws into Qt, even when its stream is damaged.

// The note sits below the copied row and goes when that row scrolls away, instead of staying
// over the rows that take its place.
TEST_F(Transfer, TheNoteGoesWhenItsRowScrollsAway)
{
    QString Rows = QStringLiteral("A[B[C]]");
    for (int N = 0; N < 60; ++N)  // a chain deeper than the window is wide
        Rows += (N ? QStringLiteral("[D%1") : QStringLiteral(",D%1")).arg(N);
    Rows += QString(59, u']');
    for (int N = 0; N < 200; ++N)
        Rows += QStringLiteral(",R%1").arg(N);
    const auto S = Build(Source, Rows);
    Source.vst1->FullExpand();
    const TTextLimit Limit(8);
    TVirtualStringTree& Tree = *Source.vst1;
    QCoreApplication::processEvents();  // the scroll ranges follow the rows shown
    ASSERT_GT(Tree.horizontalScrollBar()->maximum(), 10);
    Key(Source, S[0], Qt::Key_C);
    auto* Note = Source.findChild<QLabel*>(QStringLiteral("listtree-notice"));
    ASSERT_TRUE(Note);
    ASSERT_TRUE(Note->isVisible());
    const QRect Row = Tree.GetDisplayRect(S[0]);
    const int Below = Tree.viewport()->mapToGlobal(Row.bottomLeft()).y();
    EXPECT_TRUE(Note->geometry().top() > Below && Note->geometry().top() < Below + Row.height())
        << Note->geometry().top() << " against the row's bottom at " << Below;
    Tree.horizontalScrollBar()->setValue(10);
    EXPECT_FALSE(Note->isVisible());

    Key(Source, S[0], Qt::Key_C);
    ASSERT_TRUE(Note->isVisible());
    Tree.verticalScrollBar()->setValue(Tree.verticalScrollBar()->value() + 20);
    EXPECT_FALSE(Note->isVisible());
}
TEST_F(Transfer, ClipboardTextOfADamagedStreamIsEmpty)
{
    const auto S = Build(Source, "A");
    const std::unique_ptr<QMimeData> Data = Source.vst1->CreateMimeData(S[0]);
    ASSERT_TRUE(Data);
    Data->setData(NodeStreamMimeType, "LTNS damaged");
    EXPECT_TRUE(Data->hasText());
    EXPECT_EQ(Data->text(), QString());
}

TEST_F(Transfer, CutMarksGoWhenTheClipboardMovesOn)
{
    const auto S = Build(Source, "A[B],C");
    const auto T = Build(Target, "X");
    const std::function<void()> TakeClipboard[] = {
        [] { QGuiApplication::clipboard()->setText("another program's text"); },
        [] { QGuiApplication::clipboard()->clear(); },
        [&] { Key(Target, T[0], Qt::Key_C); },  // a copy in another window
    };
    for (const auto& Take : TakeClipboard) {
        Key(Source, S[1], Qt::Key_X);
        ASSERT_TRUE(Dimmed(Source, S[1]));
        Take();
        EXPECT_FALSE(Dimmed(Source, S[1]));
        EXPECT_EQ(Source.vst1->CutNode(), nullptr);
    }
    Key(Source, S[1], Qt::Key_X);
    QGuiApplication::clipboard()->setMimeData(Source.vst1->CreateMimeData(S[2]).release());  // not the cut
    EXPECT_FALSE(Dimmed(Source, S[1]));
    EXPECT_EQ(TreeText(*Source.vst1), "A[B],C");
    EXPECT_TRUE(Recorder.Messages.isEmpty());
}

TEST_F(Transfer, PastingNothingUsableDoesNothingAtAll)
{
    const auto T = Build(Target, "X");
    const std::function<QMimeData*()> Payloads[] = {
        [] { return nullptr; },  // an empty clipboard
        [] { return new QMimeData; },
        [] {
            auto* Data = new QMimeData;
            Data->setHtml("<b>no plain text</b>");
            Data->setData("image/png", QByteArray(8, '\0'));
            return Data;
        },
    };
    for (const auto& Payload : Payloads) {
        if (QMimeData* Data = Payload())
            QGuiApplication::clipboard()->setMimeData(Data);
        else
            QGuiApplication::clipboard()->clear();
        Key(Target, T[0], Qt::Key_V);
        Key(Target, nullptr, Qt::Key_V);
    }
    EXPECT_EQ(TreeText(*Target.vst1), "X");
    EXPECT_TRUE(Recorder.Messages.isEmpty()) << Recorder.Messages.join(" | ").toStdString();
}

// Memory running out during a drop: while the nodes are made, the drop is refused and the tree
// is as it was; once they are in place (the views being told), the nodes stay. Either way the
// user is told, nothing reaches the event loop, and the tree goes on working.
TEST_F(Transfer, RunningOutOfMemoryDuringADropIsReportedAndLeavesTheTreeWhole)
{
    TVirtualStringTree& Tree = *Target.vst1;
    const auto T = Build(Target, "X");
    const auto GetText = Tree.OnGetText;
    const auto NewText = Tree.OnNewText;
    bool Armed = false;  // the next handler call throws
    const auto RunOut = [&Armed] {
        if (std::exchange(Armed, false))
            throw std::bad_alloc();
    };
    const auto Restore = qScopeGuard([&] {
        Tree.OnGetText = GetText;
        Tree.OnNewText = NewText;
    });
    const struct {
        const char* When;
        std::function<void()> Arm;
        const char* After;
    } Cases[] = {
        {"while the nodes are made", [&] { Tree.OnNewText = [&](auto&&... Args) { RunOut(); NewText(Args...); }; }, "X"},
        {"once they are in place", [&] { Tree.OnGetText = [&](auto&&... Args) { RunOut(); GetText(Args...); }; }, "X[P[Q]]"},
    };
    QMimeData Text;
    Text.setText("P\n\tQ");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.When);
        const QPoint At = Centre(Tree, T[0]);
        QDragEnterEvent Enter(At, Qt::CopyAction, &Text, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Enter);
        QDragMoveEvent Move(At, Qt::CopyAction, &Text, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Move);
        ASSERT_TRUE(Move.isAccepted());
        Case.Arm();
        Armed = true;
        Recorder.Messages.clear();
        QDropEvent Drop(At, Qt::CopyAction, &Text, Qt::LeftButton, {});
        QApplication::sendEvent(Tree.viewport(), &Drop);
        EXPECT_FALSE(Armed);
        EXPECT_FALSE(Drop.isAccepted());
        EXPECT_EQ(Recorder.Messages, QStringList{"Cannot drop: there is not enough memory for the nodes."});
        EXPECT_EQ(TreeText(Tree), Case.After);
        EXPECT_TRUE(TreeIsSound(Tree));
        Tree.OnGetText = GetText;
        Tree.OnNewText = NewText;
        Tree.DeleteNode(Tree.GetFirstChild(T[0]));
    }
    // The scroll range still follows the rows.
    for (int I = 0; I < 200; ++I)
        Tree.AddChild(nullptr);
    EXPECT_GT(Tree.verticalScrollBar()->maximum(), 0);
}

// Pasted text with many bad lines: the good ones go in, and one box afterwards says how many
// were left out and which came first.
TEST_F(Transfer, BadLinesOfPastedTextAreToldInOneBoxAfterTheInsert)
{
    const auto T = Build(Target, "X");
    QStringList Lines;
    for (int i = 0; i < 1000; ++i)
        Lines << QStringLiteral("good%1").arg(i) << QStringLiteral("\tchild%1").arg(i) << QStringLiteral("\t\t\tbad%1").arg(i);
    QGuiApplication::clipboard()->setText(Lines.join('\n'));
    int NodesWhenTold = -1;
    Recorder.Then = [&](const QString&) { NodesWhenTold = int(Target.vst1->TotalCount()); };
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(Target.vst1->TotalCount(), 2001u);
    EXPECT_EQ(NodesWhenTold, 2001);
    ASSERT_EQ(Recorder.Messages.size(), 1);
    EXPECT_EQ(Recorder.Messages[0],
              QStringLiteral("%1 lines were left out, as each goes two or more levels deeper than the line taken before it:\n"
                             "line 3: bad0\nline 6: bad1\nline 9: bad2\nline 12: bad3\nline 15: bad4\nand 995 more")
                  .arg(QLocale().toString(1000)));
}

namespace {

// Outline files in a folder of their own, named as a file manager hands them over.
class TFiles {
public:
    QString Put(const QString& Name, const QByteArray& Bytes)
    {
        QFile File(Dir.filePath(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        return File.fileName();
    }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    static QMimeData* Urls(const QStringList& Paths)
    {
        auto* Data = new QMimeData;
        QList<QUrl> Urls;
        for (const QString& Path : Paths)
            Urls << QUrl::fromLocalFile(Path);
        Data->setUrls(Urls);
        Data->setText(Paths.join('\n'));  // as file managers add: it must not be what is pasted
        return Data;
    }

private:
    QTemporaryDir Dir;
};

QByteArray Utf16BeBytes(const QString& Text)
{
    QByteArray Bytes("\xFE\xFF");
    for (const QChar C : Text)
        Bytes += char(C.unicode() >> 8), Bytes += char(C.unicode() & 0xFF);
    return Bytes;
}

}  // namespace

// A file copied in a file manager and pasted becomes its outline, whatever its encoding.
TEST_F(Transfer, APastedFileIsReadAsAnOutlineInItsEncoding)
{
    TFiles Files;
    const QString Text = QStringLiteral("Äpfel\n\tBirnen 😀\n\t\t\tbad\n\tKirschen");
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"UTF-16LE with its mark", Utf16Bytes(Text)},
        {"UTF-16LE without a mark", Utf16Bytes(Text, false)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + Text.toUtf8()},
        {"UTF-8 without a mark", Text.toUtf8()},
        {"UTF-16BE with its mark", Utf16BeBytes(Text)},
        {"CR LF breaks", Utf16Bytes(QString(Text).replace("\n", "\r\n"))},
    };
    for (const auto& Case : Cases) {
        Target.vst1->Clear();
        Recorder.Messages.clear();
        QGuiApplication::clipboard()->setMimeData(TFiles::Urls({Files.Put("outline file.txt", Case.Bytes)}));
        Key(Target, nullptr, Qt::Key_V);
        EXPECT_EQ(TreeText(*Target.vst1), QStringLiteral("Äpfel[Birnen 😀,Kirschen]")) << Case.Name;
        EXPECT_EQ(Recorder.Messages, QStringList{OneBadLine + "\noutline file.txt, line 3: bad"}) << Case.Name;
    }
    // Text that is not valid UTF-8, without a mark, is UTF-16LE: here two Latin-1 bytes make
    // one character.
    Target.vst1->Clear();
    QGuiApplication::clipboard()->setMimeData(TFiles::Urls({Files.Put("latin1.txt", "\xC4x")}));
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), QString(QChar(0x78C4)));
}

// Files are inserted in order where text would go; one that cannot be read is named with the
// reason, in one box, and nothing of it goes in.
TEST_F(Transfer, PastedAndDroppedFilesGoInInOrderAndUnreadableOnesAreNamed)
{
    TFiles Files;
    const QString First = Files.Put("first.txt", Utf16Bytes("A\n\tB"));
    const QString Second = Files.Put("second.txt", "C\n\tD\n");
    const QString Missing = Files.Path("missing.txt");
    const QString Folder = Files.Path("");
    const auto T = Build(Target, "X,Y");

    QGuiApplication::clipboard()->setMimeData(TFiles::Urls({First, Missing, Second, Folder}));
    Key(Target, T[1], Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), "X,Y[A[B],C[D]]");
    EXPECT_EQ(Recorder.Messages,
              QStringList{QStringLiteral("Left out, as they cannot be read:\nthere is no file %1\n%2 is a folder")
                              .arg(QDir::toNativeSeparators(Missing), QDir::toNativeSeparators(QDir::cleanPath(Folder)))});

    // Dropped onto X, the same way.
    Recorder.Messages.clear();
    const std::unique_ptr<QMimeData> Dropped(TFiles::Urls({Second, First}));
    EXPECT_EQ(DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), *Dropped, {}), Qt::CopyAction);
    EXPECT_EQ(TreeText(*Target.vst1), "X[C[D],A[B]],Y[A[B],C[D]]");
    EXPECT_TRUE(Recorder.Messages.isEmpty());

    // Nothing readable at all: the paste is refused, naming the file.
    const QString Before = TreeText(*Target.vst1);
    QGuiApplication::clipboard()->setMimeData(TFiles::Urls({Missing}));
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), Before);
    EXPECT_EQ(Recorder.Messages,
              QStringList{QStringLiteral("Cannot paste: there is no file %1.").arg(QDir::toNativeSeparators(Missing))});

    // Links that are not files, among files, are refused the same way; without files, a
    // list of links is text as any other.
    Recorder.Messages.clear();
    auto* Mixed = TFiles::Urls({First});
    Mixed->setUrls({QUrl("https://example.org/a.txt"), QUrl::fromLocalFile(First)});
    QGuiApplication::clipboard()->setMimeData(Mixed);
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), Before + ",A[B]");
    EXPECT_EQ(Recorder.Messages, QStringList{"Left out, as they cannot be read:\nhttps://example.org/a.txt is not a local file"});
    auto* Links = new QMimeData;
    Links->setUrls({QUrl("https://example.org/a.txt")});
    QGuiApplication::clipboard()->setMimeData(Links);
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), Before + ",A[B],https://example.org/a.txt");
}

// A file manager may name this machine in a file's URL (file://localhost/..., or the machine's
// own name); the file is still the local one, whatever its name holds. Another machine's file
// is no local file, except on Windows, where it is that machine's share.
TEST_F(Transfer, AFileUrlThatNamesThisMachineIsItsLocalFile)
{
    TFiles Files;
    const QString Path = Files.Put(QStringLiteral("Äpfel & Birnen 100%.txt"), Utf16Bytes("A\n\tB"));
    const auto WithHost = [&Path](const QString& Host) {
        QUrl Url = QUrl::fromLocalFile(Path);
        Url.setHost(Host);
        return Url;
    };
    for (const QString& Host : {QStringLiteral("localhost"), QStringLiteral("LocalHost"), QSysInfo::machineHostName()}) {
        SCOPED_TRACE(Host.toStdString());
        Target.vst1->Clear();
        Recorder.Messages.clear();
        auto* Data = new QMimeData;
        Data->setData("text/uri-list", WithHost(Host).toEncoded() + "\r\n");  // as it comes from a file manager
        QGuiApplication::clipboard()->setMimeData(Data);
        Key(Target, nullptr, Qt::Key_V);
        EXPECT_EQ(TreeText(*Target.vst1), "A[B]");
        EXPECT_TRUE(Recorder.Messages.isEmpty()) << Recorder.Messages.join('\n').toStdString();
    }
#ifndef Q_OS_WIN
    Target.vst1->Clear();
    Recorder.Messages.clear();
    const QUrl Elsewhere = WithHost(QStringLiteral("elsewhere.invalid"));
    auto* Data = new QMimeData;
    Data->setUrls({Elsewhere});
    QGuiApplication::clipboard()->setMimeData(Data);
    Key(Target, nullptr, Qt::Key_V);
    EXPECT_EQ(TreeText(*Target.vst1), "");
    EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("Cannot paste: %1 is not a local file.").arg(Elsewhere.toDisplayString())});
#endif
}

// A paste that runs long shows its progress window; Stop there ends it with nothing inserted
// and nothing more to close.
TEST_F(Transfer, StoppingALongPasteInsertsNothing)
{
    const auto Previous = SetReadProgressDelay(std::chrono::milliseconds(0));
    const auto Restore = qScopeGuard([&] { SetReadProgressDelay(Previous); });
    TFiles Files;
    QStringList Lines;
    for (int i = 0; i < 100000; ++i)
        Lines << QStringLiteral("line%1").arg(i) << QStringLiteral("\t\t\tbad%1").arg(i);
    const QString Text = Lines.join('\n');
    const std::function<QMimeData*()> Payloads[] = {
        [&] {
            auto* Data = new QMimeData;
            Data->setText(Text);
            return Data;
        },
        [&] { return TFiles::Urls({Files.Put("big.txt", Text.toUtf8())}); },
    };
    const auto T = Build(Target, "X");
    for (const auto& Payload : Payloads) {
        QGuiApplication::clipboard()->setMimeData(Payload());
        QString Title;
        QTimer::singleShot(0, [&] {  // runs once the paste's window handles events
            QWidget* Window = QApplication::activeModalWidget();
            ASSERT_TRUE(Window);
            Title = Window->windowTitle();
            QTest::mouseClick(Window->findChild<QPushButton*>(), Qt::LeftButton);
        });
        Key(Target, nullptr, Qt::Key_V);
        EXPECT_EQ(Title, "Inserting");
        EXPECT_EQ(TreeText(*Target.vst1), "X");
        EXPECT_TRUE(Recorder.Messages.isEmpty()) << Recorder.Messages.join('\n').toStdString();
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
}
