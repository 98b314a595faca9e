// Commands a user starts from the keyboard or a drag: a failure is reported in a message box
// and nothing thrown escapes into Qt's event loop.
#pragma once

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QString>

#include <exception>
#include <new>

// "<Doing>: <Why>." in a message box.
inline void ReportFailure(const char* Doing, const QString& Why)
{
    ShowMessage(QStringLiteral("%1: %2.").arg(QString::fromLatin1(Doing), Why));
}

// Runs Command; what it throws is reported instead of escaping the event handler.
template <typename F>
void RunUserCommand(const char* Doing, F&& Command)
{
    try {
        Command();
    } catch (const Exception& E) {
        ReportFailure(Doing, E.Message());
    } catch (const std::bad_alloc&) {
        ReportFailure(Doing, QStringLiteral("there is not enough memory"));
    } catch (const std::exception& E) {
        ReportFailure(Doing, QString::fromUtf8(E.what()));
    }
}
