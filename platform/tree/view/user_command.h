// Commands a user starts from the keyboard or a drag: a failure is reported in a message box
// and nothing thrown escapes into Qt's event loop.
#pragma once

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QString>

#include <exception>
#include <new>
#include <stdexcept>

// The reason to give for a failure that was thrown.
inline QString ReasonFor(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::length_error&) {
        return QStringLiteral("the nodes would be too many or nest too deep");
    } catch (const std::bad_alloc&) {
        return QStringLiteral("there is not enough memory for the nodes");
    } catch (const std::exception& E) {
        return QString::fromLocal8Bit(E.what());
    } catch (...) {
        return QStringLiteral("an unknown error occurred");
    }
}

// "<Doing>: <Why>." in a message box.
inline void ReportFailure(const char* Doing, const QString& Why)
{
    ShowMessage(QStringLiteral("%1: %2.").arg(QString::fromLatin1(Doing), Why));
}

// Runs a user's command from an event handler. The commands report their own refusals; this
// reports whatever they throw all the same, so nothing reaches Qt's event loop.
template <typename F>
void RunUserCommand(const char* Doing, F&& Command)
{
    try {
        Command();
    } catch (...) {
        ReportFailure(Doing, ReasonFor(std::current_exception()));
    }
}
