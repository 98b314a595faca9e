// A monkey on the main window: random keys, clicks, double clicks, wheel turns, ticks, expands,
// reloads, copies, cuts, pastes (with garbage on the clipboard too), drags and drops, with the
// tree's invariants and the view's rows checked after every step.
// Deterministic by seed. LISTTREE_MONKEY_SEED and LISTTREE_MONKEY_EVENTS override the defaults
// for long runs, e.g. LISTTREE_MONKEY_EVENTS=100000 form_tests --gtest_filter='Monkey*'.
#include "tree_assertions.h"
#include "tree_text.h"

#include "Unit1.h"
#include "platform/application.h"
#include "platform/tree/nodes/check_tracking.h"
#include "platform/tree/transfer/node_stream.h"

#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

quint64 EnvOr(const char* Name, quint64 Default)
{
    bool Ok = false;
    const quint64 Value = qEnvironmentVariable(Name).toULongLong(&Ok);
    return Ok ? Value : Default;
}

class Monkey : public ::testing::Test {
protected:
    Monkey() : Random(EnvOr("LISTTREE_MONKEY_SEED", 20240601)) { QDir::setCurrent(Dir.path()); }
    ~Monkey() override { QDir::setCurrent(Previous); }

    // A random outline: mostly small steps in depth, now and then a bad jump, a blank line, a
    // long caption or characters from outside the basic plane.
    void WriteOutline(int Lines)
    {
        QString Text;
        int Level = 0;
        for (int i = 0; i < Lines; ++i) {
            const int Step = Random.bounded(10);
            Level = Step < 4 ? Level + 1 : Step < 7 ? Level : Step < 9 ? Random.bounded(Level + 1) : Level + 3;
            Text += QString(Level, Random.bounded(2) ? u'\t' : u' ');
            const int Kind = Random.bounded(20);
            Text += Kind == 0 ? QString() : Kind == 1 ? QString(200, u'w') : Kind == 2 ? QStringLiteral("枝😀") : QString::number(i);
            Text += Random.bounded(3) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
            if (Step == 9)
                Level = std::max(0, Level - 3);
        }
        QFile File("list.txt");
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Utf16Bytes(Text));
    }

    // A random row, mostly one on screen, or nullptr for an empty tree.
    PVirtualNode RandomVisibleNode(TVirtualStringTree& Tree)
    {
        PVirtualNode Node = Tree.GetNodeAt(QPoint(5, Random.bounded(std::max(1, Tree.viewport()->height()))));
        if (!Node && Tree.VisibleCount() > 0)
            Node = Tree.NodeAtRow(std::uint32_t(Random.bounded(int(std::min<std::uint32_t>(Tree.VisibleCount(), INT_MAX)))));
        return Node;
    }

    // What another program might put on the clipboard or drop: a real copy of some rows, the
    // same damaged, random bytes in the node format, random text, or nothing we know.
    std::unique_ptr<QMimeData> RandomPayload(TVirtualStringTree& Tree)
    {
        const QString NodeFormat = QString::fromLatin1(NodeStreamMimeType);
        const PVirtualNode Node = RandomVisibleNode(Tree);
        const int Kind = Random.bounded(6);
        if (Kind <= 1 && Node) {
            std::unique_ptr<QMimeData> Copy = Tree.CreateMimeData(Node);
            if (Kind == 1) {  // damaged on the way: bytes changed, cut short or grown
                QByteArray Bytes = Copy->data(NodeFormat);
                for (int i = Random.bounded(4); i >= 0 && !Bytes.isEmpty(); --i)
                    Bytes[Random.bounded(int(Bytes.size()))] = char(Random.bounded(256));
                if (Random.bounded(2))
                    Bytes.truncate(Random.bounded(int(Bytes.size()) + 1));
                auto Damaged = std::make_unique<QMimeData>();
                Damaged->setData(NodeFormat, Bytes);
                return Damaged;
            }
            return Copy;
        }
        auto Data = std::make_unique<QMimeData>();
        QByteArray Bytes(Random.bounded(64), Qt::Uninitialized);
        for (char& Byte : Bytes)
            Byte = char(Random.bounded(256));
        if (Kind == 2)
            Data->setData(NodeFormat, QByteArray("LTNS\1\0\0\0", 8) + Bytes);
        else if (Kind == 3)
            Data->setText(QString::fromUtf8(Bytes).replace(u'x', u'\t'));
        else if (Kind == 4)
            Data->setData(QStringLiteral("application/octet-stream"), Bytes);
        return Data;
    }

    // Delivers a drop the way the platform does: enter, move, drop.
    static void Drop(TVirtualStringTree& Into, QPoint At, const QMimeData& Data)
    {
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Into.viewport(), &Enter);
        if (!Enter.isAccepted())
            return;
        QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Into.viewport(), &Move);
        if (!Move.isAccepted())
            return;
        QDropEvent Dropped(At, Actions, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Into.viewport(), &Dropped);
    }

    // One random user (or program) action; returns what it was, for the failure message.
    QString Step(TForm1& Window)
    {
        TVirtualStringTree& Tree = *Window.vst1;
        QWidget* Viewport = Tree.viewport();
        static const Qt::Key Keys[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left,  Qt::Key_Right,
                                       Qt::Key_Home,   Qt::Key_End,      Qt::Key_PageUp, Qt::Key_PageDown,
                                       Qt::Key_Space,  Qt::Key_Asterisk, Qt::Key_Plus,  Qt::Key_Minus,
                                       Qt::Key_Return, Qt::Key_Select,   Qt::Key_F2,    Qt::Key_Delete,
                                       Qt::Key_A,      Qt::Key_1,        Qt::Key_Escape, Qt::Key_Backspace,
                                       Qt::Key_C,      Qt::Key_X,        Qt::Key_V,     Qt::Key_V};
        static const Qt::KeyboardModifiers Modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                          Qt::ControlModifier, Qt::AltModifier};
        const int Kind = Random.bounded(100);
        if (Kind < 40) {
            const Qt::Key Key = Keys[Random.bounded(int(std::size(Keys)))];
            const Qt::KeyboardModifiers Modifier = Modifiers[Random.bounded(int(std::size(Modifiers)))];
            if (Key == Qt::Key_Asterisk && Tree.TotalCount() > 5000)
                return QStringLiteral("skipped *");  // expanding everything is its own test
            QTest::keyClick(&Tree, Key, Modifier);
            return QStringLiteral("key %1 %2").arg(int(Key), 0, 16).arg(int(Modifier), 0, 16);
        }
        if (Kind < 65) {
            // Near the left edge of a row, where the branch and the check box are, or anywhere.
            const QRect Rect = Tree.GetDisplayRect(RandomVisibleNode(Tree));
            const QPoint At = Rect.isValid() && Random.bounded(3)
                                  ? QPoint(Rect.left() - 20 + Random.bounded(60), Rect.center().y())
                                  : QPoint(Random.bounded(Viewport->width()), Random.bounded(Viewport->height()));
            if (Kind < 60) {
                QTest::mouseClick(Viewport, Qt::LeftButton, {}, At);
                return QStringLiteral("click %1,%2").arg(At.x()).arg(At.y());
            }
            QTest::mouseDClick(Viewport, Qt::LeftButton, {}, At);
            return QStringLiteral("double click %1,%2").arg(At.x()).arg(At.y());
        }
        if (Kind < 75) {
            const PVirtualNode Node = RandomVisibleNode(Tree);
            const TCheckState State = TCheckState(Random.bounded(3));
            Tree.SetCheckState(Node, State);
            return QStringLiteral("tick %1 to %2").arg(Node ? Tree.Text(Node) : QString()).arg(int(State));
        }
        if (Kind < 80) {
            const PVirtualNode Node = RandomVisibleNode(Tree);
            Tree.SetExpanded(Node, !Tree.Expanded(Node));
            return QStringLiteral("toggle %1").arg(Node ? Tree.Text(Node) : QString());
        }
        if (Kind < 81) {
            Tree.FullCollapse();
            return QStringLiteral("collapse all");
        }
        if (Kind < 83) {
            // A wheel turn, or a scroll bar moved anywhere.
            if (Random.bounded(2)) {
                const QPoint At(Random.bounded(Viewport->width()), Random.bounded(Viewport->height()));
                QWheelEvent Wheel(At, Viewport->mapToGlobal(At), {}, QPoint(0, Random.bounded(-360, 361)), Qt::NoButton, {},
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(Viewport, &Wheel);
                return QStringLiteral("wheel");
            }
            QScrollBar* Bar = Random.bounded(2) ? Tree.verticalScrollBar() : Tree.horizontalScrollBar();
            Bar->setValue(Random.bounded(Bar->maximum() + 1));
            return QStringLiteral("scroll bar");
        }
        if (Kind < 86) {
            if (Random.bounded(8) == 0)
                Tree.setLayoutDirection(Tree.layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
            QApplication::processEvents();
            Tree.viewport()->repaint();
            return QStringLiteral("paint");
        }
        if (Kind < 99) {
            if (Random.bounded(2)) {
                QApplication::clipboard()->setMimeData(RandomPayload(Tree).release());
                return QStringLiteral("clipboard payload");
            }
            const QRect Rect = Tree.GetDisplayRect(RandomVisibleNode(Tree));
            const QPoint At = Rect.isValid() ? Rect.center() + QPoint(0, Random.bounded(-6, 7))
                                             : QPoint(Random.bounded(Viewport->width()), Random.bounded(Viewport->height()));
            if (Random.bounded(2)) {
                const std::unique_ptr<QMimeData> Payload = RandomPayload(Tree);
                Drop(Tree, At, *Payload);
                return QStringLiteral("drop at %1,%2").arg(At.x()).arg(At.y());
            }
            // A drag of one of its own rows, dropped somewhere in the same tree.
            const PVirtualNode From = RandomVisibleNode(Tree);
            if (!From)
                return QStringLiteral("no row to drag");
            const QPoint Start = Tree.GetDisplayRect(From).center();
            TVirtualStringTree::SetDragRunner([&](QDrag& Drag) { Drop(Tree, At, *Drag.mimeData()); });
            QTest::mousePress(Viewport, Qt::LeftButton, {}, Start);
            QTest::mouseMove(Viewport, Start + QPoint(30, 8));
            QTest::mouseMove(Viewport, Start + QPoint(60, 16));
            QTest::mouseRelease(Viewport, Qt::LeftButton, {}, Start + QPoint(60, 16));
            TVirtualStringTree::SetDragRunner(nullptr);
            return QStringLiteral("drag to %1,%2").arg(At.x()).arg(At.y());
        }
        WriteOutline(Random.bounded(400));
        Window.LoadTreeFromFile(QDir::currentPath() + QStringLiteral("/list.txt"), Window.vst1);
        return QStringLiteral("reload");
    }

    QString Previous = QDir::currentPath();
    QTemporaryDir Dir;
    TMessageRecorder Recorder;
    QRandomGenerator Random;
};

}  // namespace

TEST_F(Monkey, NoSequenceOfActionsBreaksTheTreeOrItsRows)
{
    const quint64 Events = EnvOr("LISTTREE_MONKEY_EVENTS", 3000);
    WriteOutline(300);
    TForm1 Window;
    TApplication::RunCreateHandler(Window);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.activateWindow();
    Window.vst1->setFocus();
    QStringList Recent;
    for (quint64 Event = 0; Event < Events; ++Event) {
        Recent << Step(Window);
        if (Recent.size() > 8)
            Recent.removeFirst();
        TVirtualStringTree& Tree = *Window.vst1;
        ASSERT_TRUE(TreeIsSound(Tree)) << "event " << Event << " after " << Recent.join(", ").toStdString();
        ASSERT_FALSE(Tree.IsUpdating());
        // The focus is a shown row; the row under a random point is the row the rows say.
        ASSERT_TRUE(!Tree.FocusedNode() || Tree.IsVisible(Tree.FocusedNode())) << Recent.join(", ").toStdString();
        const QPoint Probe(5, Random.bounded(std::max(1, Tree.viewport()->height())));
        if (const PVirtualNode Hit = Tree.GetNodeAt(Probe)) {
            ASSERT_TRUE(Tree.GetDisplayRect(Hit).contains(QPoint(Tree.GetDisplayRect(Hit).center().x(), Probe.y())))
                << Recent.join(", ").toStdString();
        }
    }
    RecordProperty("Events", int(Events));
    RecordProperty("NodesAtEnd", int(Window.vst1->TotalCount()));
}
