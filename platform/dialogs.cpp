// Message boxes.
#include "dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TShowMessageHandler& Handler()
{
    static TShowMessageHandler Current;
    return Current;
}
}  // namespace

void ShowMessage(const QString& Msg)
{
    if (const TShowMessageHandler& Replacement = Handler()) {
        Replacement(Msg);
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationName(), Msg, QMessageBox::Ok,
                    QApplication::activeWindow());
    Box.exec();
}

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler NewHandler)
{
    return std::exchange(Handler(), std::move(NewHandler));
}
