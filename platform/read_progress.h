// Feedback on a long file read: a small window with the file, how far the read has got, and a
// button to stop it. A quick read shows nothing.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class TReadProgressWindow;

// Follows one read from its start. The window opens once the read has taken longer than the
// delay (SetReadProgressDelay), modal, so nothing else takes input while the read runs.
class TReadProgress {
public:
    TReadProgress(const QString& FileName, qint64 FileSize);
    ~TReadProgress();  // closes the window
    TReadProgress(const TReadProgress&) = delete;
    TReadProgress& operator=(const TReadProgress&) = delete;

    // Where the read is: bytes of the file and lines so far. Handles the window's events, so
    // call it every few milliseconds, not per line. False once the user has asked to stop.
    bool Update(qint64 BytesRead, qint64 Lines);

    bool Shown() const { return FWindow != nullptr; }

private:
    QString FFileName;
    qint64 FFileSize;
    QElapsedTimer FClock;                   // since the read began
    qint64 FShownAt = -1;                   // FClock's time of the last figures shown
    std::unique_ptr<TReadProgressWindow> FWindow;  // owned; made once the delay has passed
};

// How long a read runs before its window opens (half a second unless set); returns the
// previous delay. Zero opens it at the first Update.
std::chrono::milliseconds SetReadProgressDelay(std::chrono::milliseconds Delay);
