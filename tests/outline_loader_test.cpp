// The outline loader: bytes on disk to the tree and its messages.
#include "system_kit.h"
#include "tree_assertions.h"
#include "tree_text.h"

#include "Unit1.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/read_progress.h"
#include "platform/text.h"
#include "platform/tree/nodes/check_tracking.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

#if !defined(_WIN32)
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

struct TLoaderCase {
    const char* Name;
    QByteArray Bytes;
    QString Tree;
    QStringList Messages;
};

const QString Bad = QStringLiteral("格式错误(error):");

// An outline of Count lines at levels 0, 1, 2, 1, 0, ...; every BadEvery-th line (if any) jumps
// three levels deeper and is reported. Captions are "line<i>".
struct TBigOutline {
    TBigOutline(int Count, int BadEvery = 0)
    {
        Bytes = "\xFF\xFE";
        for (int i = 0; i < Count; ++i) {
            const bool BadLine = BadEvery && i % BadEvery == BadEvery - 1;
            const int Level = BadLine ? Levels.back() + 3 : std::array{0, 1, 2, 1}[i % 4];
            const QString Caption = QStringLiteral("line%1").arg(i);
            Bytes += Utf16Bytes(QString(Level, u'\t') + Caption + QStringLiteral("\r\n"), false);
            (BadLine ? BadLines : Captions) << Caption;
            if (!BadLine)
                Levels.push_back(Level);
        }
    }
    QByteArray Bytes;
    QStringList Captions;  // of the good lines, in order
    std::vector<int> Levels;
    QStringList BadLines;
};

// The read's window while it is shown (it is modal), else nullptr.
QWidget* ProgressWindow() { return QApplication::activeModalWidget(); }

// Opens a read's window at once for as long as it lives.
struct TProgressAtOnce {
    std::chrono::milliseconds Previous = SetReadProgressDelay(std::chrono::milliseconds(0));
    ~TProgressAtOnce() { SetReadProgressDelay(Previous); }
};

class OutlineLoader : public ::testing::Test {
protected:
    QString Write(const QByteArray& Bytes)
    {
        QFile File(Dir.filePath("list.txt"));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        return File.fileName();
    }

    ~OutlineLoader() override
    {
        EXPECT_TRUE(TreeIsSound(*Form.vst1));
    }

    QTemporaryDir Dir;
    TForm1 Form;
    TMessageRecorder Recorder;
};

}  // namespace

TEST_F(OutlineLoader, FollowsTheOutlineRules)
{
    const TLoaderCase Cases[] = {
        {"empty file", "", "", {}},
        {"only the byte-order mark", "\xFF\xFE", "", {}},
        {"nesting", Utf16Bytes("A\r\n\tB\r\n\tB2\r\n\t\tC\r\nD"), "A[B,B2[C]],D", {}},
        {"level 0 after level 2", Utf16Bytes("A\r\n\tB\r\n\t\tC\r\nE"), "A[B[C]],E", {}},
        {"climbing several levels", Utf16Bytes("A\n\tB\n\t\tC\n\t\t\tD\n\tE"), "A[B[C[D]],E]", {}},
        {"every line indented once", Utf16Bytes("\tA\n\tB\n\tC"), "A[B,C]", {}},
        {"first line fixes level 0", Utf16Bytes("\t\tA\n\t\t\tB\n\tC"), "A[C]", {Bad + "B"}},
        {"a jump of two levels", Utf16Bytes("A\n\t\tX\n\tB"), "A[B]", {Bad + "X"}},
        {"each bad line its own box", Utf16Bytes("A\n\t\t\tabc\n\t\tY"), "A", {Bad + "abc", Bad + "Y"}},
        {"blank lines are nodes", Utf16Bytes("A\r\n\r\nB"), "A,,B", {}},
        {"a blank line after a deep node", Utf16Bytes("A\n\tB\n\t\tC\n\nD"), "A[B[C]],,D", {}},
        {"a blank first line", Utf16Bytes("\nA"), ",A", {}},
        {"space and tab count alike", Utf16Bytes("A\n\tB\n \tC\n  D"), "A[B[C,D]]", {}},
        {"no other blank indents", Utf16Bytes(QStringLiteral("A\n\u00A0B\n\u3000C")), QStringLiteral("A,\u00A0B,\u3000C"), {}},
        {"captions keep inner and trailing blanks", Utf16Bytes("A \tx  \n\tB\t"), "A \tx  [B\t]", {}},
        {"U+0000 ends the text", Utf16Bytes(QString("A\nB") + QChar(0) + "C\nD"), "A,B", {}},
        {"U+0000 right after a break", Utf16Bytes(QString("A\r\n") + QChar(0) + "B"), "A", {}},
        {"U+0000 deep in a long line", Utf16Bytes(QString("A\n0123456789abcdef") + QChar(0) + "C"), "A,0123456789abcdef", {}},
        {"CR only", Utf16Bytes("A\r\tB\rC"), "A[B],C", {}},
        {"LF only", Utf16Bytes("A\n\tB\nC"), "A[B],C", {}},
        {"a final break adds nothing", Utf16Bytes("A\r\n"), "A", {}},
        {"LF CR is two breaks", Utf16Bytes("A\n\rB"), "A,,B", {}},
        {"an odd last byte is dropped", Utf16Bytes("A\nB") + "\x43", "A,B", {}},
        {"no mark needed", Utf16Bytes("A\n\tB", false), "A[B]", {}},
        {"a mark elsewhere is text", Utf16Bytes(QStringLiteral("A\n\uFEFFB")), QStringLiteral("A,\uFEFFB"), {}},
        {"UTF-8 without a mark", QStringLiteral("Äpfel\n\tBirnen 😀").toUtf8(), QStringLiteral("Äpfel[Birnen 😀]"), {}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "A\r\n\tB", "A[B]", {}},
        {"UTF-16BE with a mark", "\xFE\xFF" + QByteArray("\0A\0\n\0\t\0B", 8), "A[B]", {}},
        {"neither UTF-8 nor a mark: UTF-16LE", "caf\xE9\n", QStringLiteral("\u6163\uE966"), {}},
        {"CJK and non-BMP text", Utf16Bytes(QStringLiteral("根\n\t枝 😀")), QStringLiteral("根[枝 😀]"), {}},
    };
    // Each box appears while the load's update bracket is open, so the view shows nothing
    // half-loaded behind it.
    int BoxesOutsideTheBracket = 0;
    Recorder.Then = [&](const QString&) { BoxesOutsideTheBracket += !Form.vst1->IsUpdating(); };
    for (const TLoaderCase& Case : Cases) {
        Recorder.Messages.clear();
        BoxesOutsideTheBracket = 0;
        Form.LoadTreeFromFile(Write(Case.Bytes), Form.vst1);
        EXPECT_EQ(TreeText(*Form.vst1), Case.Tree) << Case.Name;
        EXPECT_EQ(Recorder.Messages, Case.Messages) << Case.Name;
        EXPECT_EQ(BoxesOutsideTheBracket, 0) << Case.Name;
        EXPECT_FALSE(Form.vst1->IsUpdating()) << Case.Name;
    }
}

TEST_F(OutlineLoader, NewNodesStartCollapsedUncheckedWithATriStateBox)
{
    Form.LoadTreeFromFile(Write(Utf16Bytes("A\n\tB")), Form.vst1);
    const PVirtualNode A = Form.vst1->GetFirst();
    EXPECT_EQ(A->CheckType, ctTriStateCheckBox);
    EXPECT_EQ(A->CheckState, csUncheckedNormal);
    EXPECT_FALSE(Form.vst1->Expanded(A));
    EXPECT_EQ(Form.vst1->VisibleCount(), 1u);
}

TEST_F(OutlineLoader, AMissingFileChangesNothing)
{
    Form.LoadTreeFromFile(Write(Utf16Bytes("A")), Form.vst1);
    Form.LoadTreeFromFile(Dir.filePath("nothing.txt"), Form.vst1);
    Form.LoadTreeFromFile(Dir.path(), Form.vst1);  // a directory is not a file
    EXPECT_EQ(TreeText(*Form.vst1), "A");
    EXPECT_TRUE(Recorder.Messages.isEmpty());
}

TEST_F(OutlineLoader, AFileThatCannotBeOpenedRaisesAndLeavesTheTree)
{
    Form.LoadTreeFromFile(Write(Utf16Bytes("A")), Form.vst1);
    const QString Path = Dir.filePath("held.txt");
    const TUnopenableFile Held(Path);
    ASSERT_TRUE(Held.Made());
    try {
        Form.LoadTreeFromFile(Path, Form.vst1);
        FAIL() << "no error";
    } catch (const EFOpenError& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(Path))) << E.what();
    }
    EXPECT_EQ(TreeText(*Form.vst1), "A");
}

TEST_F(OutlineLoader, AnErrorWhileLoadingKeepsTheNodesPlacedSoFar)
{
    Recorder.Then = [](const QString&) { throw std::runtime_error("stopped"); };
    EXPECT_THROW(Form.LoadTreeFromFile(Write(Utf16Bytes("A\n\tB\n\t\t\tX\nC")), Form.vst1), std::runtime_error);
    EXPECT_FALSE(Form.vst1->IsUpdating());
    EXPECT_EQ(TreeText(*Form.vst1), "A[B]");
    EXPECT_EQ(Form.vst1->VisibleCount(), 1u);
}

// Where the system lets others write to a file while it is read. (On Windows nobody can: the
// stream shares the file with nobody.)
#if !defined(_WIN32)
TEST_F(OutlineLoader, AFileThatShrinksWhileItIsReadLoadsTheLinesThatWereThere)
{
    // Lines at levels 0, 1, 2, 1, 0, ...; the file is cut at line boundaries and restored again
    // and again while it is loaded, so each load sees whole lines, some of them fewer.
    QByteArray Bytes;
    std::vector<qint64> LineStarts;
    QStringList Captions;
    std::vector<unsigned> Levels;
    for (int i = 0; i < 100000; ++i) {
        LineStarts.push_back(Bytes.size());
        const unsigned Level = std::array{0u, 1u, 2u, 1u}[i % 4];
        Captions << QString::number(i);
        Levels.push_back(Level);
        Bytes += Utf16Bytes(QString(Level, u'\t') + Captions.back() + u'\n', false);
    }
    const QString Path = Write(Bytes);
    const int Handle = ::open(QFile::encodeName(Path).constData(), O_WRONLY);
    ASSERT_GE(Handle, 0);
    std::atomic<bool> Stop = false;
    std::thread Cutter([&] {
        for (std::size_t Round = 1; !Stop; ++Round) {
            const qint64 Cut = LineStarts[Round * 7919 % LineStarts.size()];
            if (::ftruncate(Handle, Cut) != 0 ||
                ::pwrite(Handle, Bytes.constData() + Cut, std::size_t(Bytes.size() - Cut), Cut) != Bytes.size() - Cut)
                ADD_FAILURE() << "could not cut and restore the file";
        }
    });
    const auto StopCutting = qScopeGuard([&] {
        Stop = true;
        Cutter.join();
        ::close(Handle);
    });
    int ShortLoads = 0;
    for (int Load = 0; Load < 200 && ShortLoads < 5; ++Load) {
        Form.LoadTreeFromFile(Path, Form.vst1);
        TVirtualStringTree& Tree = *Form.vst1;
        ASSERT_LE(Tree.TotalCount(), std::size_t(Captions.size()));
        ShortLoads += Tree.TotalCount() < std::size_t(Captions.size());
        // Every node as written, but the last of a short load: a read that meets the file
        // while it grows back may end in a page not yet filled, whose zeros end the text.
        qsizetype At = 0;
        for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node), ++At) {
            const bool Last = !Tree.GetNext(Node) && std::size_t(At + 1) < std::size_t(Captions.size());
            if (Last) {
                ASSERT_TRUE(Captions[At].startsWith(Tree.Text(Node))) << At;
                ASSERT_LE(Tree.GetNodeLevel(Node), Levels[std::size_t(At)]) << At;
            } else {
                ASSERT_EQ(Tree.Text(Node), Captions[At]) << At;
                ASSERT_EQ(Tree.GetNodeLevel(Node), Levels[std::size_t(At)]) << At;
            }
        }
        ASSERT_TRUE(TreeIsSound(Tree));
    }
    EXPECT_TRUE(Recorder.Messages.isEmpty());
    EXPECT_GT(ShortLoads, 0) << "no load met the file cut short: nothing was tried";
}
#endif

// Captions are packed together over the indentation and breaks while the file is read, and the
// unused rest of the buffer is given back: every caption must come through intact.
TEST_F(OutlineLoader, ALongOutlineKeepsEveryCaptionIntact)
{
    QString Text;
    QStringList Captions;
    std::vector<unsigned> Levels;
    unsigned Level = 0;
    for (int i = 0; i < 20000; ++i) {
        Level = i == 0 ? 0 : (i * 7919u) % std::min(Level + 2, 9u);
        const QString Caption = QString::number(i) + QString((i * 31) % 45, QChar(u'a' + i % 26)) +
                                (i % 5 == 0 ? QStringLiteral("根😀") : QString());
        Text += QString(Level, i % 3 ? u'\t' : u' ') + Caption + (i % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        Captions << Caption;
        Levels.push_back(Level);
    }
    Form.LoadTreeFromFile(Write(Utf16Bytes(Text)), Form.vst1);
    std::size_t i = 0;
    for (PVirtualNode Node = Form.vst1->GetFirst(); Node; Node = Form.vst1->GetNext(Node), ++i) {
        ASSERT_LT(i, Levels.size());
        ASSERT_EQ(Form.vst1->Text(Node), Captions[qsizetype(i)]) << "line " << i;
        ASSERT_EQ(Form.vst1->GetNodeLevel(Node), Levels[i]) << "line " << i;
    }
    EXPECT_EQ(i, Levels.size());
    EXPECT_TRUE(Recorder.Messages.isEmpty());
}

TEST_F(OutlineLoader, AChainFiveThousandLevelsDeepLoads)
{
    QByteArray Bytes("\xFF\xFE");
    QString Line;
    for (int i = 0; i < 5000; ++i) {
        Line = QString(i, u'\t') + QString::number(i) + QStringLiteral("\r\n");
        Bytes += Utf16Bytes(Line, false);
    }
    Form.LoadTreeFromFile(Write(Bytes), Form.vst1);
    PVirtualNode Node = Form.vst1->GetFirst();
    while (Node->FirstChild)
        Node = Form.vst1->GetFirstChild(Node);
    EXPECT_EQ(Form.vst1->GetNodeLevel(Node), 4999u);
    EXPECT_EQ(Form.vst1->Text(Node), "4999");
    Form.vst1->SetCheckState(Form.vst1->GetFirst(), csCheckedNormal);
    EXPECT_EQ(Node->CheckState, csCheckedNormal);
}

// The text is read a block at a time: what straddles two blocks must read as if it did not.
TEST(OutlineText, ReadsTheSameAcrossBlockBoundaries)
{
    const qsizetype Block = TStringList::BlockBytes / 2;  // in code units
    // Units from the start of the file (the byte-order mark is unit 0) up to the first block's end.
    const auto UpToBoundary = [&](qsizetype Before) { return QString(Block - 1 - Before, u'a'); };
    const QString A = UpToBoundary(0), A1 = UpToBoundary(1);
    const struct {
        const char* Name;
        QString Text;
        QByteArray Tail;  // raw bytes after the text
        QStringList Lines;
    } Cases[] = {
        {"CR LF split by the boundary", A1 + "\r\nB", {}, {A1, "B"}},
        {"LF CR split by the boundary", A1 + "\n\rB", {}, {A1, "", "B"}},
        {"a line across the boundary", "x\n" + A + "bc\nD", {}, {"x", A + "bc", "D"}},
        {"a line over several blocks", "x\n" + QString(3 * Block, u'b') + "\ny", {}, {"x", QString(3 * Block, u'b'), "y"}},
        {"CR ends the file at the boundary", A1 + "\r", {}, {A1}},
        {"U+0000 in a later block", A + "b\nC" + QChar(0) + "D\nE", {}, {A + "b", "C"}},
        {"U+0000 first in a block", A1 + "\n" + QChar(0) + "D", {}, {A1}},
        {"an odd last byte after blocks", A + "bc", "\x43", {A + "bc"}},
    };
    QTemporaryDir Dir;
    for (const auto& Case : Cases) {
        const QString Path = Dir.filePath("list.txt");
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Utf16Bytes(Case.Text) + Case.Tail);
        File.close();
        TFileStream Stream(Path);
        TStringList List;
        List.LoadFromStream(Stream);
        QStringList Lines;
        QStringView Line;
        while (List.NextLine(Line))
            Lines << Line.toString();
        EXPECT_EQ(Lines, Case.Lines) << Case.Name;
    }
}

// A UTF-8 text is decoded a block at a time: a character the boundary cuts reads whole, a bad
// byte past the first block (which found the encoding) reads as U+FFFD, and the bytes used are
// the file's, counted after the captions were packed over the text.
TEST(OutlineText, ReadsUtf8AcrossBlockBoundaries)
{
    const qsizetype Block = TStringList::BlockBytes;
    const auto Filler = [](qsizetype Bytes) { return QByteArray(Bytes, 'a'); };
    struct TCase {
        QString Name;
        QByteArray Bytes;
        QStringList Lines;
    };
    std::vector<TCase> Cases;
    for (const QString& Character : {QStringLiteral("é"), QStringLiteral("€"), QStringLiteral("😀")})
        for (qsizetype Cut = 1; Cut < Character.toUtf8().size(); ++Cut)
            Cases.push_back({Character + " cut after " + QString::number(Cut) + " bytes",
                             Filler(Block - Cut) + Character.toUtf8() + "\nB",
                             {QString::fromLatin1(Filler(Block - Cut)) + Character, "B"}});
    Cases.push_back({"a bad byte in a later block", Filler(Block) + "x\xFFy\nB",
                     {QString::fromLatin1(Filler(Block)) + QStringLiteral("x\uFFFDy"), "B"}});
    Cases.push_back({"NUL in a later block", Filler(Block) + "\nC" + QByteArray(1, '\0') + "D",
                     {QString::fromLatin1(Filler(Block)), "C"}});
    QTemporaryDir Dir;
    for (const TCase& Case : Cases) {
        const QString Path = Dir.filePath("list.txt");
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Case.Bytes);
        File.close();
        TFileStream Stream(Path);
        TStringList List;
        List.LoadFromStream(Stream);
        EXPECT_EQ(List.Encoding(), TEncoding::UTF8) << Case.Name.toStdString();
        QStringList Lines;
        std::vector<qint64> Used;
        QStringView Line;
        while (List.NextLine(Line)) {
            Lines << List.Share(Line.sliced(1));  // packed over the text, as a load does
            Lines.back().prepend(Line.front());
            Used.push_back(List.BytesUsed());
        }
        EXPECT_EQ(Lines, Case.Lines) << Case.Name.toStdString();
        ASSERT_FALSE(Used.empty());
        EXPECT_EQ(Used[0], Case.Bytes.indexOf('\n') + 1) << Case.Name.toStdString();  // the first line and its break
    }
}

TEST_F(OutlineLoader, ALongReadShowsItsProgressAndStoppingKeepsTheLinesReadSoFar)
{
    const TBigOutline Outline(300000, 20000);  // 4.6 MB: several blocks, a bad line in each
    const QString Path = Write(Outline.Bytes);
    const TProgressAtOnce AtOnce;
    // Three ways to stop, each at the second bad line's box: the load ends there.
    const std::function<void(QWidget*)> Stops[] = {
        [](QWidget* Window) { QTest::mouseClick(Window->findChild<QPushButton*>(), Qt::LeftButton); },
        [](QWidget* Window) { QTest::keyClick(Window, Qt::Key_Escape); },
        [](QWidget* Window) { Window->close(); },
    };
    for (const auto& Stop : Stops) {
        Recorder.Messages.clear();
        QStringList Labels;
        Recorder.Then = [&](const QString& Message) {
            if (!Message.startsWith(Bad))
                return;  // the last box, once the window is gone
            QWidget* Window = ProgressWindow();
            ASSERT_TRUE(Window);
            for (const QLabel* Label : Window->findChildren<QLabel*>())
                Labels << Label->text();
            const QProgressBar* Bar = Window->findChild<QProgressBar*>();
            EXPECT_GT(Bar->value(), Bar->minimum());
            EXPECT_LT(Bar->value(), Bar->maximum());
            if (Recorder.Messages.size() == 2)
                Stop(Window);
        };
        Form.LoadTreeFromFile(Path, Form.vst1);
        EXPECT_FALSE(ProgressWindow());
        const QString Shown = Labels.join('\n');
        EXPECT_TRUE(Shown.contains(QFileInfo(Path).fileName())) << Shown.toStdString();
        // The count keeps up with the boxes: the first came at line 20,000, the second at 40,000.
        EXPECT_TRUE(Shown.contains(QStringLiteral("%1 lines").arg(QLocale().toString(20000)))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(QStringLiteral("%1 lines").arg(QLocale().toString(40000)))) << Shown.toStdString();

        // The tree holds the lines before the second bad one, exactly as written; the two boxes
        // came in order, then one that says how many lines were read.
        TVirtualStringTree& Tree = *Form.vst1;
        ASSERT_EQ(qsizetype(Tree.TotalCount()), 2 * 20000 - 2);
        qsizetype At = 0;
        for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node), ++At) {
            ASSERT_EQ(Tree.Text(Node), Outline.Captions[At]);
            ASSERT_EQ(int(Tree.GetNodeLevel(Node)), Outline.Levels[std::size_t(At)]);
        }
        ASSERT_EQ(Recorder.Messages.size(), 3);
        EXPECT_EQ(Recorder.Messages[0], Bad + Outline.BadLines[0]);
        EXPECT_EQ(Recorder.Messages[1], Bad + Outline.BadLines[1]);
        EXPECT_TRUE(Recorder.Messages[2].startsWith(
            QStringLiteral("Loading was stopped after %1 lines (").arg(QLocale().toString(40000))))
            << Recorder.Messages[2].toStdString();
    }
}

TEST_F(OutlineLoader, ALongReadThatIsNotStoppedLoadsEverythingAndClosesItsWindow)
{
    const TBigOutline Outline(200000, 20000);
    const TProgressAtOnce AtOnce;
    int BoxesOverTheWindow = 0;
    Recorder.Then = [&](const QString&) { BoxesOverTheWindow += ProgressWindow() != nullptr; };
    Form.LoadTreeFromFile(Write(Outline.Bytes), Form.vst1);
    EXPECT_FALSE(ProgressWindow());
    EXPECT_EQ(qsizetype(Form.vst1->TotalCount()), Outline.Captions.size());
    QStringList Expected;
    for (const QString& Caption : Outline.BadLines)
        Expected << Bad + Caption;
    EXPECT_EQ(Recorder.Messages, Expected);
    EXPECT_EQ(BoxesOverTheWindow, Expected.size());
}

// A box makes the load wait for the user, so however short the load, its first box brings the
// progress window (and its Stop) with it.
TEST_F(OutlineLoader, AQuickReadShowsItsWindowFromItsFirstBox)
{
    const TBigOutline Outline(200000, 20000);
    const auto Previous = SetReadProgressDelay(std::chrono::hours(1));
    const auto Restore = qScopeGuard([&] { SetReadProgressDelay(Previous); });
    int BoxesBesideTheWindow = 0;
    Recorder.Then = [&](const QString&) { BoxesBesideTheWindow += ProgressWindow() != nullptr; };
    Form.LoadTreeFromFile(Write(Outline.Bytes), Form.vst1);
    EXPECT_FALSE(ProgressWindow());
    EXPECT_EQ(qsizetype(Form.vst1->TotalCount()), Outline.Captions.size());
    EXPECT_EQ(Recorder.Messages.size(), Outline.BadLines.size());
    EXPECT_EQ(BoxesBesideTheWindow, Outline.BadLines.size());
}

namespace {

// Watches the real boxes and the progress window while a load runs: acts once the first box is
// up, then closes every later box as its OK button would, recording what each said.
class TBoxWatcher : public QObject {
public:
    // Each later box goes to AtLaterBox when given, else its OK button is clicked.
    explicit TBoxWatcher(std::function<void(QMessageBox& Box, QWidget& Window)> AtFirstBox,
                         std::function<void(QMessageBox& Box)> AtLaterBox = {})
        : FAtFirstBox(std::move(AtFirstBox)), FAtLaterBox(std::move(AtLaterBox))
    {
        FTimer.callOnTimeout(this, [this] { Look(); });
        FTimer.start(5);
    }
    QStringList Texts;        // of the boxes seen, in order
    bool WindowWasBlocked = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        WindowWasBlocked |= Event->type() == QEvent::WindowBlocked;
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Look()
    {
        for (QWidget* Widget : QApplication::topLevelWidgets()) {
            auto* Box = qobject_cast<QMessageBox*>(Widget);
            if (!Box || !Box->isVisible() || FSeen.contains(Box))
                continue;
            FSeen << Box;
            Texts << Box->text();
            if (Texts.size() == 1) {
                QWidget* Window = Box->parentWidget();
                ASSERT_TRUE(Window);
                Window->installEventFilter(this);
                FAtFirstBox(*Box, *Window);
            } else if (FAtLaterBox) {
                FAtLaterBox(*Box);
            } else {
                Box->button(QMessageBox::Ok)->click();
            }
            return;  // one box a time: acting on it may have deleted other widgets of the list
        }
    }

    std::function<void(QMessageBox&, QWidget&)> FAtFirstBox;
    std::function<void(QMessageBox&)> FAtLaterBox;
    QList<QPointer<QMessageBox>> FSeen;
    QTimer FTimer;
};

}  // namespace

// The trap a bad file used to be: 300 bad lines, 300 boxes, no way out. The real boxes here:
// while the first is up, the progress window beside it takes the user's Stop (as the window
// system delivers it, so a window blocked by the box would not get it), the box closes, no
// other bad-line box comes, and the load ends as Stop ends it.
TEST_F(OutlineLoader, StoppingWhileTheFirstBoxIsUpEndsTheLoad)
{
    const TShowMessageHandler Recording = SetShowMessageHandler(nullptr);  // the real boxes
    const auto RecordAgain = qScopeGuard([&] { SetShowMessageHandler(Recording); });
    QByteArray Bytes = Utf16Bytes("A\n\tB\n");
    for (int i = 0; i < 300; ++i)
        Bytes += Utf16Bytes(QStringLiteral("\t\t\tbad%1\n").arg(i), false);
    const QString Path = Write(Bytes);

    const std::function<void(QWidget& Window)> Stops[] = {
        [](QWidget& Window) {
            const QPushButton* Stop = Window.findChild<QPushButton*>();
            QTest::mouseClick(Window.windowHandle(), Qt::LeftButton, {}, Stop->mapTo(&Window, Stop->rect().center()));
        },
        [](QWidget& Window) { QTest::keyClick(Window.windowHandle(), Qt::Key_Escape); },
    };
    for (const auto& Stop : Stops) {
        QString WindowText;
        QRect WindowPlace, BoxPlace;
        bool BoxClosedByStop = false;
        TBoxWatcher Watcher([&](QMessageBox& Box, QWidget& Window) {
            for (const QLabel* Label : Window.findChildren<QLabel*>())
                WindowText += Label->text() + '\n';
            WindowPlace = Window.frameGeometry();
            BoxPlace = Box.frameGeometry();
            const QPointer<QMessageBox> Guard(&Box);  // a closed box deletes itself
            Stop(Window);
            BoxClosedByStop = !Guard || !Guard->isVisible();
            if (!BoxClosedByStop)
                Guard->button(QMessageBox::Ok)->click();  // the load goes on, and the test fails below
        });
        Form.LoadTreeFromFile(Path, Form.vst1);

        EXPECT_TRUE(WindowText.contains("3 lines")) << WindowText.toStdString();  // A, B and the first bad one
        EXPECT_FALSE(WindowPlace.intersects(BoxPlace));
        EXPECT_FALSE(Watcher.WindowWasBlocked);
        EXPECT_TRUE(BoxClosedByStop);
        ASSERT_EQ(Watcher.Texts.size(), 2) << Watcher.Texts.join('\n').toStdString();
        EXPECT_EQ(Watcher.Texts[0], Bad + "bad0");
        EXPECT_EQ(Watcher.Texts[1], "Loading was stopped after 3 lines (under 1% of the file): the tree holds what was read.");
        EXPECT_EQ(TreeText(*Form.vst1), "A[B]");
        EXPECT_FALSE(ProgressWindow());
    }
}

// A bad line's box shows the line as it is written, and the progress window beside it the
// file's name: markup in them is text like any other.
TEST_F(OutlineLoader, ABadLinesBoxAndTheWindowShowMarkupAsWritten)
{
    const TShowMessageHandler Recording = SetShowMessageHandler(nullptr);  // the real boxes
    const auto RecordAgain = qScopeGuard([&] { SetShowMessageHandler(Recording); });
    const QStringList Lines{QStringLiteral("<b>bold</b> & <i>slanted</i>"), QStringLiteral("<img src=\"x.png\"> 1 &lt; 2<br>")};
    // An entity, not a tag: Windows allows no < or > in a name, and a label takes either for markup.
    const QString Name = QStringLiteral("&lt;i&gt;outline.txt");
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Utf16Bytes("A\n\t\t" + Lines[0] + "\n\t\t" + Lines[1]));
    File.close();

    // What the labels read as, to the eye and to a screen reader.
    const auto Read = [](const QLabel& Label) {
        return QAccessible::queryAccessibleInterface(const_cast<QLabel*>(&Label))->text(QAccessible::Name);
    };
    QStringList Boxes;
    QString WindowText;
    QStringList Tips;
    const auto ReadBox = [&](QMessageBox& Box) {
        const auto* Label = Box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(Label);
        Boxes << Read(*Label);
        Box.button(QMessageBox::Ok)->click();
    };
    TBoxWatcher Watcher(
        [&](QMessageBox& Box, QWidget& Window) {
            for (const QLabel* Label : Window.findChildren<QLabel*>()) {
                WindowText += Read(*Label) + '\n';
                // A tooltip is shown as markup when it looks like markup.
                const QString Tip = Label->toolTip();
                Tips << (Qt::mightBeRichText(Tip) ? QTextDocumentFragment::fromHtml(Tip).toPlainText() : Tip);
            }
            ReadBox(Box);
        },
        ReadBox);
    Form.LoadTreeFromFile(Path, Form.vst1);
    EXPECT_EQ(Boxes.join('\n').toStdString(), (Bad + Lines[0] + '\n' + Bad + Lines[1]).toStdString());
    // The label's path may be cut short in the middle; its tooltip is the whole path.
    EXPECT_TRUE(WindowText.contains(QStringLiteral("gt;outline.txt"))) << WindowText.toStdString();
    EXPECT_TRUE(Tips.contains(QDir::toNativeSeparators(Path))) << Tips.join('|').toStdString();
    EXPECT_EQ(TreeText(*Form.vst1), "A");
}
