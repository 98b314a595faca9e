// The read progress window.
#include "read_progress.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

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
    TReadProgressWindow(const QString& FileName, qint64 FileSize) : FFileSize(FileSize)
    {
        setWindowTitle(QStringLiteral("Loading %1").arg(QFileInfo(FileName).fileName()));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
        setWindowModality(Qt::ApplicationModal);
        // At start-up this is the program's only window: closing it must not end the program.
        setAttribute(Qt::WA_QuitOnClose, false);

        auto* Layout = new QVBoxLayout(this);
        auto* File = new QLabel(this);
        const QString Path = QDir::toNativeSeparators(FileName);
        File->setText(QStringLiteral("Reading %1").arg(File->fontMetrics().elidedText(Path, Qt::ElideMiddle, 360)));
        File->setToolTip(Path);
        Layout->addWidget(File);
        FBar = new QProgressBar(this);
        FBar->setRange(0, Steps);
        Layout->addWidget(FBar);
        FLines = new QLabel(this);
        Layout->addWidget(FLines);
        auto* Stop = new QPushButton(QStringLiteral("Stop"), this);
        Stop->setAutoDefault(false);
        connect(Stop, &QPushButton::clicked, this, &TReadProgressWindow::reject);
        Layout->addWidget(Stop, 0, Qt::AlignRight);
        setMinimumWidth(400);
    }

    void Show(qint64 BytesRead, qint64 Lines)
    {
        FBar->setValue(FFileSize > 0 ? int(std::min(BytesRead, FFileSize) * Steps / FFileSize) : Steps);
        FLines->setText(Lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(QLocale().toString(Lines)));
    }

    bool StopAsked() const { return FStopAsked; }

    // The button, Esc and the close button all ask to stop; the window stays until the read ends.
    void reject() override { FStopAsked = true; }

private:
    static constexpr int Steps = 1000;  // the bar's range: a file's size does not fit an int
    qint64 FFileSize;
    QProgressBar* FBar;  // owned by the window (a child), as are the labels
    QLabel* FLines;
    bool FStopAsked = false;
};

TReadProgress::TReadProgress(const QString& FileName, qint64 FileSize) : FFileName(FileName), FFileSize(FileSize)
{
    FClock.start();
}

TReadProgress::~TReadProgress() = default;

bool TReadProgress::Update(qint64 BytesRead, qint64 Lines)
{
    const qint64 Now = FClock.elapsed();
    if (!FWindow) {
        if (Now < Delay().count())
            return true;
        FWindow = std::make_unique<TReadProgressWindow>(FFileName, FFileSize);
        FWindow->Show(BytesRead, Lines);
        FWindow->show();
        FShownAt = Now;
    } else if (Now - FShownAt >= RefreshMs) {
        FWindow->Show(BytesRead, Lines);
        FShownAt = Now;
    }
    QCoreApplication::processEvents();
    return !FWindow->StopAsked();
}

std::chrono::milliseconds SetReadProgressDelay(std::chrono::milliseconds NewDelay)
{
    return std::exchange(Delay(), NewDelay);
}
