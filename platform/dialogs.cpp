// Message boxes.
#include "dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QShortcut>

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
