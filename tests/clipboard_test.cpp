// Copy, cut, paste and drop through the real view: keys, the clipboard and drop events.
#include "tree_assertions.h"
#include "tree_text.h"

#include "Unit1.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QApplication>
#include <QDrag>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
        Form.vst1->setCurrentIndex(Focus ? Form.vst1->IndexOf(Focus) : QModelIndex());
        QTest::keyClick(Form.vst1, Qt::Key(Key), Modifiers);
    }

    static bool Dimmed(TForm1& Form, PVirtualNode Node)
    {
        return Form.vst1->IndexOf(Node).data(Qt::ForegroundRole).isValid();
    }

    TMessageRecorder Recorder;
    TForm1 Source;
    TForm1 Target;
    QAbstractItemModelTester SourceTester{Source.vst1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester TargetTester{Target.vst1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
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

TEST_F(Transfer, CutThenPasteMovesAndKeepsTheNodesOwnIndexAndExpansion)
{
    const auto S = Build(Source, "A[B[C]],D");
    Source.vst1->expand(Source.vst1->IndexOf(S[0]));
    Source.vst1->expand(Source.vst1->IndexOf(S[1]));
    const QPersistentModelIndex B(Source.vst1->IndexOf(S[1]));

    Key(Source, S[1], Qt::Key_X);
    EXPECT_EQ(TreeText(*Source.vst1), "A[B[C]],D");  // nothing goes before the paste
    EXPECT_TRUE(Dimmed(Source, S[1]) && Dimmed(Source, S[2]));
    EXPECT_FALSE(Dimmed(Source, S[0]));

    Key(Source, S[3], Qt::Key_V);
    EXPECT_EQ(TreeText(*Source.vst1), "A,D[B[C]]");
    EXPECT_EQ(Source.vst1->NodeAt(B), S[1]);
    EXPECT_TRUE(Source.vst1->isExpanded(B));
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
    EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("格式错误(error):bad")});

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
    const QPoint From = Tree.visualRect(Tree.IndexOf(Node)).center();
    QTest::mousePress(Viewport, Qt::LeftButton, {}, From);
    QTest::mouseMove(Viewport, From + QPoint(30, 5));
    QTest::mouseMove(Viewport, From + QPoint(60, 10));
    QTest::mouseRelease(Viewport, Qt::LeftButton, {}, From + QPoint(60, 10));
}

QPoint Centre(TVirtualStringTree& Tree, PVirtualNode Node) { return Tree.visualRect(Tree.IndexOf(Node)).center(); }
QPoint TopEdge(TVirtualStringTree& Tree, PVirtualNode Node) { return Tree.visualRect(Tree.IndexOf(Node)).topLeft() + QPoint(20, 1); }

}  // namespace

TEST_F(Transfer, DraggingWithinTheTreeMovesOntoANodeOrBetweenNodes)
{
    const auto S = Build(Source, "A[B[C]],D,E");
    Source.vst1->expandAll();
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

TEST_F(Transfer, ANodeCannotBeDroppedIntoItsOwnSubtree)
{
    const auto S = Build(Source, "A[B[C]]");
    Source.vst1->expandAll();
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
    EXPECT_EQ(Target.vst1->autoExpandDelay(), 1000);  // a hovered collapsed node opens after a second

    QMimeData Text;
    Text.setText("P\n\t\tbad\n\tQ");
    EXPECT_EQ(DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), Text, {}), Qt::CopyAction);
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B],P[Q]]");
    EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("格式错误(error):bad")});

    Target.vst1->TreeOptions.MiscOptions -= toAcceptOLEDrop;
    EXPECT_EQ(DeliverDrop(*Target.vst1, Centre(*Target.vst1, T[0]), Text, {}), Qt::IgnoreAction);
    EXPECT_EQ(TreeText(*Target.vst1), "X[A[B],P[Q]]");
}
