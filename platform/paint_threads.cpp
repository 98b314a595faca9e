// The threads Qt paints with, made once and kept.
#include "paint_threads.h"

#include <QSemaphore>
#include <QtGlobal>
#include <QThreadPool>

#include <memory>

void KeepPaintThreads()
{
    // Read when the pool is first wanted, by the first large fill.
    if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL"))
        qputenv("QT_NO_GUI_THREADPOOL", "1");
    QThreadPool& Pool = *QThreadPool::globalInstance();
    Pool.setExpiryTimeout(-1);
    // Tasks that wait until all of them run hold one thread each: every thread the pool may
    // use then exists.
    struct TGate {
        QSemaphore Started;
        QSemaphore Go;
    };
    const auto Gate = std::make_shared<TGate>();  // outlives this call if a thread never starts
    const int Count = Pool.maxThreadCount();
    for (int i = 0; i < Count; ++i)
        Pool.start([Gate] {
            Gate->Started.release();
            Gate->Go.acquire();
        });
    // A system that refuses threads already at start-up must not stop the program: it goes on
    // with what it got after a while.
    Gate->Started.tryAcquire(Count, 5000);
    Gate->Go.release(Count);
}
