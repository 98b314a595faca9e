// Message boxes.
#include "dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {
TShowMessageHandler& Handler()
{
    static TShowMessageHandler Current;
    return Current;
}

QPointer<QWidget>& Over()
{
    static QPointer<QWidget> Window;
    return Window;
}

TShowMessageBeside*& Beside()
{
    static TShowMessageBeside* Current = nullptr;
    return Current;
}

TShowNoticeHandler& NoticeHandler()
{
    static TShowNoticeHandler Current;
    return Current;
}

// A note in the tooltip's colours that stays until its time is up or it is clicked: a real
// tooltip would vanish at the release of the very key that raised it.
class TNote final : public QLabel {
public:
    explicit TNote(QWidget* Window) : QLabel(Window, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("listtree-notice"));
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(4);
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        Window->installEventFilter(this);
        FHide.setSingleShot(true);
        QObject::connect(&FHide, &QTimer::timeout, this, &QWidget::hide);
    }
    // Shown below a row of Over, which is in this note's window: it goes when that row moves away
    // (Over scrolls) or the window moves, rather than stay over whatever comes there.
    void Show(QWidget* Over, const QString& Msg, const QPoint& At, int Width)
    {
        if (FOver != Over) {
            if (FOver)
                FOver->removeEventFilter(this);
            FOver = Over;
            Over->installEventFilter(this);
        }
        setText(Msg);
        setFixedWidth(Width);
        adjustSize();
        move(At);
        show();
        raise();
        FHide.start(std::chrono::milliseconds(2000 + 60 * Msg.size()));  // time to read it
    }

    void Moved() { hide(); }

protected:
    void mousePressEvent(QMouseEvent*) override { hide(); }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const bool WindowMoved =
            Watched == parentWidget() && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize ||
                                          Event->type() == QEvent::Hide || Event->type() == QEvent::WindowStateChange);
        const bool Gone = Watched == FOver && (Event->type() == QEvent::Hide || Event->type() == QEvent::Resize);
        if (WindowMoved || Gone)
            hide();
        return false;
    }

private:
    QTimer FHide;
    QPointer<QWidget> FOver;  // not owned: the widget the note is about
};
// The box every message gets: the program's name as its title, one OK button, and Ctrl+C to
// copy its text. The text is plain: messages quote captions and file names, whose markup a
// box would otherwise take for its own.
QMessageBox* MakeBox(const QString& Msg, QWidget* Parent)
{
    auto* Box = new QMessageBox(QMessageBox::NoIcon, QApplication::applicationName(), Msg, QMessageBox::Ok, Parent);
    Box->setTextFormat(Qt::PlainText);
    QObject::connect(new QShortcut(QKeySequence::Copy, Box), &QShortcut::activated, Box,
                     [Box] { QGuiApplication::clipboard()->setText(Box->text()); });
    return Box;
}

// Where a window of Size (its frame) goes beside Anchor (a frame) within Screen: right of it,
// else left, else below, else above; nullopt when there is no room on any side.
std::optional<QPoint> PlaceBeside(const QRect& Anchor, const QSize& Size, const QRect& Screen, int Gap)
{
    const int Top = std::clamp(Anchor.top(), Screen.top(), std::max(Screen.top(), Screen.bottom() + 1 - Size.height()));
    const int Left = std::clamp(Anchor.left(), Screen.left(), std::max(Screen.left(), Screen.right() + 1 - Size.width()));
    if (Anchor.right() + Gap + Size.width() <= Screen.right())
        return QPoint(Anchor.right() + 1 + Gap, Top);
    if (Anchor.left() - Gap - Size.width() >= Screen.left())
        return QPoint(Anchor.left() - Gap - Size.width(), Top);
    if (Anchor.bottom() + Gap + Size.height() <= Screen.bottom())
        return QPoint(Left, Anchor.bottom() + 1 + Gap);
    if (Anchor.top() - Gap - Size.height() >= Screen.top())
        return QPoint(Left, Anchor.top() - Gap - Size.height());
    return std::nullopt;
}
}  // namespace

void ShowMessage(const QString& Msg)
{
    if (const TShowMessageHandler& Replacement = Handler()) {
        Replacement(Msg);
        return;
    }
    if (Beside() && Beside()->FWindow) {
        Beside()->Show(Msg);
        return;
    }
    QWidget* Parent = Over() ? Over().data() : QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> Box(MakeBox(Msg, Parent));
    Box->exec();
}

TShowMessageBeside::TShowMessageBeside(QWidget* Window) : FPrevious(Beside()), FWindow(Window) { Beside() = this; }

TShowMessageBeside::~TShowMessageBeside()
{
    CloseBox();
    Beside() = FPrevious;
}

void TShowMessageBeside::CloseBox()
{
    if (FBox)
        FBox->close();
}

void TShowMessageBeside::Show(const QString& Msg)
{
    // A modal box would block the window it belongs to; this one waits in a loop of its own.
    QMessageBox* Box = MakeBox(Msg, FWindow);
    Box->setWindowModality(Qt::NonModal);
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->adjustSize();

    const QRect Window = FWindow->frameGeometry();
    const QSize Frame = Window.size() - FWindow->size();  // the window manager's frame, as the window has it
    const QSize BoxSize = Box->size() + Frame;
    const QRect Screen = FWindow->screen()->availableGeometry();
    constexpr int Gap = 16;
    std::optional<QPoint> At = PlaceBeside(Window, BoxSize, Screen, Gap);
    if (!At) {
        // No room beside the window where it is: the two side by side in the screen's middle,
        // or one above the other where they are too wide for that.
        const bool SideBySide = Window.width() + Gap + BoxSize.width() <= Screen.width();
        const QSize Pair = SideBySide ? QSize(Window.width() + Gap + BoxSize.width(), std::max(Window.height(), BoxSize.height()))
                                      : QSize(std::max(Window.width(), BoxSize.width()), Window.height() + Gap + BoxSize.height());
        const QPoint Corner(Screen.left() + std::max(0, (Screen.width() - Pair.width()) / 2),
                            Screen.top() + std::max(0, (Screen.height() - Pair.height()) / 2));
        FWindow->move(Corner);
        At = SideBySide ? Corner + QPoint(Window.width() + Gap, 0) : Corner + QPoint(0, Window.height() + Gap);
    }
    Box->move(*At);

    QEventLoop Loop;
    QObject::connect(Box, &QObject::destroyed, &Loop, &QEventLoop::quit);
    FBox = Box;
    Box->show();
    Box->activateWindow();  // keys go to the box, as to any box; the window is a click away
    Loop.exec();
    delete FBox.data();  // still there when the loop ended for another reason (the program quits)
}

TShowMessageOver::TShowMessageOver(QWidget* Window) : FPrevious(Over()) { Over() = Window ? Window->window() : nullptr; }

TShowMessageOver::~TShowMessageOver() { Over() = FPrevious; }

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler NewHandler)
{
    return std::exchange(Handler(), std::move(NewHandler));
}

void ShowNotice(QWidget* Over, const QRect& Near, const QString& Msg)
{
    if (const TShowNoticeHandler& Replacement = NoticeHandler()) {
        Replacement(Msg);
        return;
    }
    if (!Over)
        return;
    QWidget* Window = Over->window();
    // Only a TNote carries the name.
    auto* Note = static_cast<TNote*>(Window->findChild<QLabel*>(QStringLiteral("listtree-notice"), Qt::FindDirectChildrenOnly));
    if (!Note)
        Note = new TNote(Window);  // owned by the window
    const int Width = std::max(Near.width(), 240);
    Note->Show(Over, Msg, Over->mapToGlobal(Near.bottomLeft() + QPoint(0, 1)), Width);
}

void NoticeMovedAway(QWidget* Over)
{
    if (!Over)
        return;
    if (auto* Note = static_cast<TNote*>(
            Over->window()->findChild<QLabel*>(QStringLiteral("listtree-notice"), Qt::FindDirectChildrenOnly)))
        Note->Moved();
}

TShowNoticeHandler SetShowNoticeHandler(TShowNoticeHandler NewHandler)
{
    return std::exchange(NoticeHandler(), std::move(NewHandler));
}
