// The main window as a user starts and uses it.
#include "system_kit.h"
#include "tree_text.h"

#include "Unit1.h"
#include "platform/application.h"
#include "platform/files.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QLocale>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Starts the main window the way the program does, from Dir as the current directory.
class StartUp : public ::testing::Test {
protected:
    StartUp() { QDir::setCurrent(Dir.path()); }
    ~StartUp() override { QDir::setCurrent(Previous); }

    void Write(const QString& Text)
    {
        QFile File(QStringLiteral("list.txt"));  // in the current folder, which starts as Dir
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
    EXPECT_EQ(Window.vst1->VisibleCount(), 0u);
    EXPECT_TRUE(Recorder.Messages.isEmpty());
    const TStringTreeOptions& Options = Window.vst1->TreeOptions;
    EXPECT_EQ(Options.MiscOptions, TSet<TVTMiscOption>({toAcceptOLEDrop, toCheckSupport, toFullRepaintOnResize,
                                                        toToggleOnDblClick, toWheelPanning}));
    EXPECT_EQ(Options.AutoOptions, TSet<TVTAutoOption>({toAutoDropExpand, toAutoScrollOnExpand, toAutoTristateTracking}));
    EXPECT_EQ(Options.StringOptions, TSet<TVTStringOption>({toSaveCaptions}));
}

// Started where there is no outline, the tree says where it looked and what to do, to the eye
// and to a screen reader, until nodes arrive; and again once they are gone.
TEST_F(StartUp, AnEmptyTreeSaysWhereItLookedUntilNodesArrive)
{
    TForm1& Window = Start();
    TVirtualStringTree& Tree = *Window.vst1;
    const QString Said =
        QStringLiteral("No list.txt in %1\nPut an outline there, or paste or drop one here.").arg(GetCurrentDir());
    QAccessibleInterface* Reader = QAccessible::queryAccessibleInterface(&Tree);
    ASSERT_TRUE(Reader);
    const auto Shown = [&] {
        // Anything drawn on the empty viewport's background is the text.
        const QImage Image = Tree.viewport()->grab().toImage();
        const QRgb Background = Tree.viewport()->palette().color(QPalette::Base).rgb();
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (Image.pixel(X, Y) != Background)
                    return true;
        return false;
    };
    EXPECT_EQ(Tree.EmptyText(), Said);
    EXPECT_EQ(Reader->text(QAccessible::Description), Said);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Recorder.Messages.isEmpty());  // no box for a missing file

    QGuiApplication::clipboard()->setText("A");
    Tree.setFocus();
    QTest::keyClick(&Tree, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(TreeText(Tree), "A");
    EXPECT_EQ(Reader->text(QAccessible::Description), "");

    Tree.DeleteNode(Tree.GetFirst());
    EXPECT_EQ(Reader->text(QAccessible::Description), Said);
    EXPECT_TRUE(Shown());
}

TEST_F(StartUp, AnEmptyOutlineFileIsNamedByTheEmptyTree)
{
    Write("");
    TForm1& Window = Start();
    EXPECT_EQ(Window.vst1->EmptyText(),
              QStringLiteral("No outline in %1\nWrite one into that file, or paste or drop one here.")
                  .arg(GetCurrentDir() + QDir::separator() + "list.txt"));
}

TEST_F(StartUp, LoadsTheOutlineIntoACollapsedTreeWithCheckBoxes)
{
    Write("A\n\tB\n\t\tC\n\t\t\t\tbad\nD");
    TForm1& Window = Start();
    EXPECT_EQ(TreeText(*Window.vst1), "A[B[C]],D");
    EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("格式错误(error):bad")});
    TVirtualStringTree& Tree = *Window.vst1;
    EXPECT_EQ(Tree.VisibleCount(), 2u);
    const PVirtualNode A = Tree.GetFirstVisible();
    EXPECT_EQ(Tree.Text(A), "A");
    EXPECT_EQ(Tree.CheckState(A), csUncheckedNormal);
    EXPECT_FALSE(Tree.CheckBoxRect(A).isEmpty());
    EXPECT_FALSE(Tree.Expanded(A));
    EXPECT_EQ(Tree.font().pixelSize(), 11);  // the form's font
}

TEST_F(StartUp, AnOutlineThatCannotBeOpenedIsReportedAndTheWindowStillOpens)
{
    const TUnopenableFile Held("list.txt");
    ASSERT_TRUE(Held.Made());
    TForm1& Window = Start();
    const QString Path = QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator() + "list.txt";
    ASSERT_EQ(Recorder.Messages.size(), 1);
    EXPECT_TRUE(Recorder.Messages[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(Path)))
        << Recorder.Messages[0].toStdString();
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(Window.vst1->VisibleCount(), 0u);
}

TEST_F(StartUp, AListTxtThatIsNotAPlainFileIsFollowedOrIgnored)
{
    const bool LinksWork = MakeSymLink("probe.txt", Dir.filePath("probe-link"));
    struct TCase {
        const char* Name;
        bool Link;
        std::function<void()> Make;  // makes list.txt in the current directory
        QString Tree;
    };
    const auto WriteOutline = [] {
        QFile Target("outline.txt");
        ASSERT_TRUE(Target.open(QIODevice::WriteOnly));
        Target.write(Utf16Bytes("A\n\tB"));
    };
    const TCase Cases[] = {
        {"a directory", false, [] { ASSERT_TRUE(QDir().mkdir("list.txt")); }, ""},
        {"a dangling link", true, [] { ASSERT_TRUE(MakeSymLink("gone.txt", "list.txt")); }, ""},
        {"a link to an outline", true,
         [&] {
             WriteOutline();
             ASSERT_TRUE(MakeSymLink("outline.txt", "list.txt"));
         },
         "A[B]"},
        {"a link to a link to an outline", true,
         [&] {
             WriteOutline();
             ASSERT_TRUE(MakeSymLink("outline.txt", "middle.txt"));
             ASSERT_TRUE(MakeSymLink("middle.txt", "list.txt"));
         },
         "A[B]"},
        {"a link to a directory", true, [] { ASSERT_TRUE(QDir().mkdir("sub") && MakeSymLink("sub", "list.txt")); }, ""},
    };
    for (const TCase& Case : Cases) {
        if (Case.Link && !LinksWork)
            continue;
        QTemporaryDir CaseDir;
        QDir::setCurrent(CaseDir.path());
        Case.Make();
        Recorder.Messages.clear();
        TForm1& Window = Start();
        EXPECT_EQ(TreeText(*Window.vst1), Case.Tree) << Case.Name;
        EXPECT_TRUE(Recorder.Messages.isEmpty()) << Case.Name << ": " << Recorder.Messages.join('|').toStdString();
        EXPECT_TRUE(Window.isVisible()) << Case.Name;
        QDir::setCurrent(Dir.path());
    }
    if (!LinksWork)
        GTEST_SKIP() << "symbolic links cannot be made here: only the cases without links ran";
}

#if !defined(_WIN32)
// A folder whose name is not UTF-8 (an old archive's, say) has no exact path as a string; its
// list.txt is still the one read.
TEST_F(StartUp, AListTxtInAFolderWhoseNameIsNotUtf8IsRead)
{
    const QByteArray Folder = QFile::encodeName(Dir.path()) + "/caf\xE9";
    ASSERT_EQ(::mkdir(Folder.constData(), 0755), 0);
    // Gone before Dir goes: Qt's removal cannot name what is in it.
    const auto Remove = qScopeGuard([&] {
        ::unlink((Folder + "/list.txt").constData());
        ::rmdir(Folder.constData());
    });
    ASSERT_EQ(::chdir(Folder.constData()), 0);
    Write("A\n\tB");  // relative: into the current folder
    TForm1& Window = Start();
    EXPECT_EQ(TreeText(*Window.vst1), "A[B]");
    EXPECT_TRUE(Recorder.Messages.isEmpty()) << Recorder.Messages.join('|').toStdString();
}
#endif

TEST_F(StartUp, AHundredMegabyteLineIsOneNodeAndIsDrawn)
{
    const qsizetype Units = 50 * 1024 * 1024;
    {
        QFile File(Dir.filePath("list.txt"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        const QByteArray Block = Utf16Bytes(QString(1 << 20, u'x'), false);
        for (qsizetype Written = 0; Written < Units; Written += Block.size() / 2)
            ASSERT_EQ(File.write(Block), Block.size());
    }
    TForm1& Window = Start();
    ASSERT_EQ(Window.vst1->TotalCount(), 1u);
    const PVirtualNode Line = Window.vst1->GetFirst();
    EXPECT_EQ(Window.vst1->Text(Line).size(), Units);
    Window.vst1->SetFocusedNode(Line);
    EXPECT_FALSE(Window.vst1->grab().isNull());
    EXPECT_TRUE(Recorder.Messages.isEmpty());
}

// A helper program of the tests, found beside them, run in Folder to its end: its exit code and
// the lines it printed.
struct THelperRun {
    int ExitCode = -1;
    QStringList Lines;
};

THelperRun RunHelper(const QString& Name, const QStringList& Arguments, const QString& Folder)
{
    QProcess Child;
    Child.setWorkingDirectory(Folder);
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // A sanitizer's allocator must fail like malloc instead of ending the process.
    Environment.insert("ASAN_OPTIONS", Environment.value("ASAN_OPTIONS") + ":allocator_may_return_null=1");
    Child.setProcessEnvironment(Environment);
    Child.start(QCoreApplication::applicationDirPath() + u'/' + Name, Arguments, QIODevice::ReadOnly | QIODevice::Text);
    EXPECT_TRUE(Child.waitForFinished(120000));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Child.readAllStandardError().toStdString();
    return {Child.exitCode(), QString::fromUtf8(Child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)};
}

// The program started in a process of its own with little memory to spare.
class StartUpUnderALimit : public StartUp {
protected:
    void SetUp() override
    {
        // Wine 8 takes a job's memory limit (the calls succeed) and enforces nothing: a process
        // limited to 64 MiB is granted a commit of 1 GiB, and reading the limit back gives 0.
        if (RunningUnderWine())
            GTEST_SKIP() << "Wine does not enforce a job's memory limit";
    }

    // With LeftMb, the helper takes all of the headroom and gives LeftMb back before it starts.
    QStringList Run(int HeadroomMb, int LeftMb = -1)
    {
        QStringList Arguments{QString::number(HeadroomMb)};
        if (LeftMb >= 0)
            Arguments << QString::number(LeftMb);
        const THelperRun Child = RunHelper(START_UNDER_LIMIT, Arguments, Dir.path());
        EXPECT_EQ(Child.ExitCode, 0);
        return Child.Lines;
    }
};

TEST_F(StartUpUnderALimit, AFileLargerThanTheMemoryLeftIsReportedAndTheWindowOpensEmpty)
{
    QFile File(Dir.filePath("list.txt"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    ASSERT_TRUE(File.resize(qint64(4) << 30));  // sparse on Linux: no disk is spent on it
    File.close();
    const QStringList Lines = Run(256);
    ASSERT_EQ(Lines.size(), 2) << Lines.join('|').toStdString();
    EXPECT_TRUE(Lines[0].startsWith("message: There is not enough memory to load ") && Lines[0].endsWith("list.txt."))
        << Lines[0].toStdString();
    EXPECT_EQ(Lines[1], "window: 1 nodes: 0");
}

TEST_F(StartUpUnderALimit, RunningOutWhilePlacingNodesKeepsThoseAlreadyPlaced)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own bookkeeping dies once the address space runs out";
#endif
    {
        QFile File(Dir.filePath("list.txt"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        const QByteArray Block = Utf16Bytes(QString(1 << 20, u'\n'), false);
        for (int i = 0; i < 16; ++i)  // 16 million empty lines: far more nodes than 256 MB hold
            ASSERT_EQ(File.write(Block), Block.size());
    }
    const QStringList Lines = Run(256);
    ASSERT_EQ(Lines.size(), 2) << Lines.join('|').toStdString();
    const qulonglong Nodes = Lines[1].section(' ', 3).toULongLong();
    // Told how far it got: every line is a node here.
    EXPECT_TRUE(Lines[0].startsWith("message: There is not enough memory to load all of ")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[0].contains(QStringLiteral("loading ended after %1 lines").arg(QLocale().toString(Nodes))))
        << Lines[0].toStdString();
    EXPECT_TRUE(Lines[1].startsWith("window: 1 nodes: ")) << Lines[1].toStdString();
    EXPECT_GT(Nodes, 100000u);
    EXPECT_LT(Nodes, 16u << 20);
}

// Qt paints large fills with its thread pool and waits for them: a thread that cannot be made
// then (8 MiB of stack, more than is left here) must not leave the paint waiting forever. The
// read's window opens at once and is painted with almost nothing to spare.
TEST_F(StartUpUnderALimit, PaintingWithAlmostNoMemoryLeftEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own bookkeeping dies once the address space runs out";
#endif
    Write(QStringLiteral("Fruit\n\tApple\n\tPear\n"));
    const QStringList Lines = Run(64, 4);
    ASSERT_FALSE(Lines.isEmpty());
    EXPECT_TRUE(Lines.back().startsWith("window: 1 nodes: ")) << Lines.join('|').toStdString();
}

#if defined(START_IN_REMOVED_FOLDER)
// The current path of a removed folder comes back empty: the program must not look for
// "/list.txt" at the root instead. The helper gives the root a list.txt in a namespace of its own.
TEST(StartUpInARemovedFolder, ReadsNothingFromAnywhereElse)
{
    const THelperRun Child = RunHelper(START_IN_REMOVED_FOLDER, {}, QDir::currentPath());
    if (Child.ExitCode == 77)
        GTEST_SKIP() << "this system gives the user no namespaces of its own";
    EXPECT_EQ(Child.ExitCode, 0);
    EXPECT_EQ(Child.Lines, QStringList{"window: 1 nodes: 0"});
}
#endif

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
    const PVirtualNode A = Tree.GetFirst();
    const auto ClickBox = [&](PVirtualNode Node) {
        QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, Tree.CheckBoxRect(Node).center());
    };
    ClickBox(A);
    EXPECT_EQ(TreeText(Tree, true), "A+[B+,C+]");
    Tree.SetExpanded(A, true);
    ClickBox(Tree.GetNextSibling(Tree.GetFirstChild(A)));
    EXPECT_EQ(TreeText(Tree, true), "A~[B+,C]");
    ClickBox(Tree.GetFirstChild(A));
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
