// The main window as a user starts and uses it.
#include "tree_text.h"

#include "Unit1.h"
#include "platform/application.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Starts the main window the way the program does, from Dir as the current directory.
class StartUp : public ::testing::Test {
protected:
    StartUp() { QDir::setCurrent(Dir.path()); }
    ~StartUp() override { QDir::setCurrent(Previous); }

    void Write(const QString& Text)
    {
        QFile File(Dir.filePath("list.txt"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Utf16Bytes(Text));
    }

    TForm1& Start()
    {
        Form = std::make_unique<TForm1>();
        TApplication::RunCreateHandler(*Form);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        return *Form;
    }

    QString Previous = QDir::currentPath();
    QTemporaryDir Dir;
    TMessageRecorder Recorder;
    std::unique_ptr<TForm1> Form;
};

}  // namespace

TEST_F(StartUp, WithoutAnOutlineTheTreeIsEmptyAndNothingIsSaid)
{
    TForm1& Window = Start();
    EXPECT_EQ(Window.vst1->model()->rowCount(), 0);
    EXPECT_TRUE(Recorder.Messages.isEmpty());
    EXPECT_TRUE(Window.vst1->TreeOptions.MiscOptions.Contains(toCheckSupport));
}

TEST_F(StartUp, LoadsTheOutlineIntoACollapsedTreeWithCheckBoxes)
{
    Write("A\n\tB\n\t\tC\n\t\t\t\tbad\nD");
    TForm1& Window = Start();
    EXPECT_EQ(TreeText(*Window.vst1), "A[B[C]],D");
    EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("格式错误(error):bad")});
    const QModelIndex A = Window.vst1->model()->index(0, 0);
    EXPECT_EQ(A.data(), "A");
    EXPECT_EQ(A.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_FALSE(Window.vst1->isExpanded(A));
}

TEST_F(StartUp, AnOutlineThatCannotBeOpenedIsReportedAndTheWindowStillOpens)
{
    ASSERT_EQ(::mkfifo("list.txt", 0600), 0);  // would block a plain open for ever
    TForm1& Window = Start();
    const QString Path = QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator() + "list.txt";
    ASSERT_EQ(Recorder.Messages.size(), 1);
    EXPECT_TRUE(Recorder.Messages[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(Path)))
        << Recorder.Messages[0].toStdString();
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(Window.vst1->model()->rowCount(), 0);
}

TEST_F(StartUp, TheWindowHasItsSettingsAndResizingLeavesTheTreeInPlace)
{
    TForm1& Window = Start();
    EXPECT_EQ(Window.windowTitle(), "Form1");
    EXPECT_EQ(Window.size(), QSize(567, 403));
    EXPECT_EQ(Window.font().pixelSize(), 11);
    const QRect TreeRect(8, 8, 225, 387);
    EXPECT_EQ(Window.vst1->geometry(), TreeRect);
    Window.resize(900, 700);
    QTest::qWait(10);
    EXPECT_EQ(Window.vst1->geometry(), TreeRect);
    Window.resize(200, 150);
    QTest::qWait(10);
    EXPECT_EQ(Window.vst1->geometry(), TreeRect);
}

TEST_F(StartUp, TicksCarryThroughTheTree)
{
    Write("A\n\tB\n\tC");
    TForm1& Window = Start();
    TVirtualStringTree& Tree = *Window.vst1;
    QAbstractItemModel& Model = *Tree.model();
    const QModelIndex A = Model.index(0, 0);
    Model.setData(A, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+]");
    Model.setData(Model.index(1, 0, A), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(TreeText(Tree, true), "A~[B+,C]");
    EXPECT_EQ(A.data(Qt::CheckStateRole), Qt::PartiallyChecked);
    Model.setData(Model.index(0, 0, A), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(TreeText(Tree, true), "A[B,C]");
}

TEST_F(StartUp, NewTextIsWhatTheNodeShowsAfterwards)
{
    Write("A");
    TForm1& Window = Start();
    const PVirtualNode A = Window.vst1->GetFirst();
    Window.vst1NewText(Window.vst1, A, -1, QStringLiteral("𝄞 new"));
    EXPECT_EQ(Window.vst1->Text(A), QStringLiteral("𝄞 new"));
}
