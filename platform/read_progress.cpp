// The read progress window.
#include "read_progress.h"

#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

namespace {
std::chrono::milliseconds& Delay()
{
    static std::chrono::milliseconds Current(500);
    return Current;
}

// Fresh figures at most this often: painting them per block would cost more than the read.
constexpr qint64 RefreshMs = 50;
}  // namespace

class TReadProgressWindow : public QDialog {
public:
    explicit TReadProgressWindow(const QString& Title)
    {
        setWindowTitle(Title);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
        setWindowModality(Qt::ApplicationModal);
        // At start-up this is the program's only window: closing it must not end the program.
        setAttribute(Qt::WA_QuitOnClose, false);

        auto* Layout = new QVBoxLayout(this);
        FWhat = new QLabel(this);
        FWhat->setTextFormat(Qt::PlainText);  // a file's name may hold what looks like markup
        Layout->addWidget(FWhat);
        FBar = new QProgressBar(this);
        FBar->setRange(0, Steps);
        Layout->addWidget(FBar);
        FCount = new QLabel(this);
        Layout->addWidget(FCount);
        auto* Stop = new QPushButton(QStringLiteral("Stop"), this);
        Stop->setAutoDefault(false);
        connect(Stop, &QPushButton::clicked, this, &TReadProgressWindow::reject);
        Layout->addWidget(Stop, 0, Qt::AlignRight);
        setMinimumWidth(400);
    }

    // What is the line above the bar; with a Path, its %1 is the path, shortened to fit.
    void SetStage(const QString& What, const QString& Path, qint64 Total, bool CountsNodes)
    {
        if (Path.isEmpty()) {
            FWhat->setText(What);
            FWhat->setToolTip({});
        } else {
            FWhat->setText(What.arg(FWhat->fontMetrics().elidedText(Path, Qt::ElideMiddle, 360)));
            // A tooltip that looks like markup is read as markup: such a path goes escaped.
            FWhat->setToolTip(Qt::mightBeRichText(Path)
                                  ? QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(Path.toHtmlEscaped())
                                  : Path);
        }
        FTotal = Total;
        FCountsNodes = CountsNodes;
    }

    void Show(qint64 Done, qint64 Count)
    {
        FBar->setValue(FTotal > 0 ? int(std::min(Done, FTotal) * Steps / FTotal) : Steps);
        const QString Unit = FCountsNodes ? QStringLiteral("node") : QStringLiteral("line");
        FCount->setText(Count == 1 ? QStringLiteral("1 ") + Unit
                                   : QStringLiteral("%1 %2s").arg(QLocale().toString(Count), Unit));
    }

    bool StopAsked() const { return FStopAsked; }
    std::function<void()> OnStop;

    // The button, Esc and the close button all ask to stop; the window stays until the read ends.
    void reject() override
    {
        FStopAsked = true;
        if (OnStop)
            OnStop();
    }

private:
    static constexpr int Steps = 1000;  // the bar's range: a file's size does not fit an int
    qint64 FTotal = 0;
    bool FCountsNodes = false;
    QLabel* FWhat;  // owned by the window (a child), as are the bar and the count
    QProgressBar* FBar;
    QLabel* FCount;
    bool FStopAsked = false;
};

TReadProgress::TReadProgress(const QString& FileName, qint64 FileSize)
    : TReadProgress(QStringLiteral("Loading %1").arg(QFileInfo(FileName).fileName()), QStringLiteral("Reading %1"),
                    FileSize)
{
    FPath = FileName;
}

TReadProgress::TReadProgress(const QString& Title, const QString& What, qint64 Total)
    : FTitle(Title), FWhat(What), FTotal(Total)
{
    FClock.start();
}

TReadProgress::~TReadProgress() = default;

bool TReadProgress::StopAsked() const { return FWindow && FWindow->StopAsked(); }

void TReadProgress::Open(qint64 Done, qint64 Lines)
{
    FWindow = std::make_unique<TReadProgressWindow>(FTitle);
    FWindow->SetStage(FWhat, QDir::toNativeSeparators(FPath), FTotal, FCountsNodes);
    FBoxesBeside = std::make_unique<TShowMessageBeside>(FWindow.get());
    FWindow->OnStop = [this] { FBoxesBeside->CloseBox(); };
    FWindow->Show(Done, Lines);
    // Placed here rather than by the window system, so that a box can be set beside it at once.
    FWindow->adjustSize();
    const QWidget* Over = QApplication::activeWindow();
    const QRect Area = Over ? Over->frameGeometry() : FWindow->screen()->availableGeometry();
    FWindow->move(Area.center() - QPoint(FWindow->width() / 2, FWindow->height() / 2));
    FWindow->show();
    FShownAt = FClock.elapsed();
}

void TReadProgress::SetStage(const QString& What, const QString& Path, qint64 Total, bool CountsNodes)
{
    FWhat = What;
    FPath = Path;
    FTotal = Total;
    FCountsNodes = CountsNodes;
    if (FWindow)
        FWindow->SetStage(FWhat, QDir::toNativeSeparators(FPath), FTotal, FCountsNodes);
}

bool TReadProgress::Update(qint64 Done, qint64 Lines)
{
    const qint64 Now = FClock.elapsed();
    if (!FWindow) {
        if (Now < Delay().count())
            return true;
        Open(Done, Lines);
    } else if (Now - FShownAt >= RefreshMs) {
        FWindow->Show(Done, Lines);
        FShownAt = Now;
    }
    QCoreApplication::processEvents();
    return !FWindow->StopAsked();
}

void TReadProgress::ShowNow(qint64 Done, qint64 Lines)
{
    if (!FWindow) {
        Open(Done, Lines);
    } else {
        FWindow->Show(Done, Lines);
        FShownAt = FClock.elapsed();
    }
    QCoreApplication::processEvents();
}

std::chrono::milliseconds SetReadProgressDelay(std::chrono::milliseconds NewDelay)
{
    return std::exchange(Delay(), NewDelay);
}
