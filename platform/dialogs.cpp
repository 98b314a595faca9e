// Message boxes.
#include "dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>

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
}  // namespace

void ShowMessage(const QString& Msg)
{
    if (const TShowMessageHandler& Replacement = Handler()) {
        Replacement(Msg);
        return;
    }
    QWidget* Parent = Over() ? Over().data() : QApplication::activeWindow();
    QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationName(), Msg, QMessageBox::Ok, Parent);
    QObject::connect(new QShortcut(QKeySequence::Copy, &Box), &QShortcut::activated, &Box,
                     [&Box] { QGuiApplication::clipboard()->setText(Box.text()); });
    Box.exec();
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
