// Commands a user starts from the keyboard or a drag: a failure is reported in a message box
// and nothing thrown escapes into Qt's event loop. Work done for the window system rather than
// for a command (painting, a resize, a scroll, a tooltip) is reported after its event.
#pragma once

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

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

// Work the window system asks for (painting, a resize, a scroll, a tooltip). A box cannot come
// up while Qt waits for such an event, and the same work fails again at once (every paint asks
// for the captions, and so does the paint under the box): a failure is reported after the
// event, and once only until Recovered says such work has succeeded again.
class TDeferredFailureReport {
public:
    explicit TDeferredFailureReport(const char* Doing) : FDoing(Doing) {}

    // True when Work ran to its end.
    template <typename F>
    bool Run(F&& Work) noexcept
    {
        try {
            Work();
            return true;
        } catch (...) {
            Failed(std::current_exception());
            return false;
        }
    }
    // The work that failed went through whole: the next failure is reported again.
    void Recovered() noexcept { FFailing = false; }

private:
    void Failed(std::exception_ptr Error) noexcept
    {
        if (std::exchange(FFailing, true))
            return;
        try {
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [Doing = FDoing, Why = ReasonFor(Error)] { ReportFailure(Doing, Why); });
        } catch (...) {
            FFailing = false;  // not even the report fits: the next failure tries again
        }
    }

    const char* FDoing;  // not owned: a literal
    bool FFailing = false;
};
