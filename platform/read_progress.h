// Feedback on a long file read: a small window with the file, how far the read has got, and a
// button to stop it. A quick read shows nothing.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class TReadProgressWindow;
class TShowMessageBeside;

// Follows one read from its start. The window opens once the read has taken longer than the
// delay (SetReadProgressDelay), modal, so nothing else takes input while the read runs. While
// it is up, message boxes open beside it and leave it usable (TShowMessageBeside): its Stop
// closes the box that is up.
class TReadProgress {
public:
    // A file's read: the window is titled "Loading <name>" and names the file.
    TReadProgress(const QString& FileName, qint64 FileSize);
    // Any other long read: the window's title, the line above its bar, and the amount that
    // fills the bar.
    TReadProgress(const QString& Title, const QString& What, qint64 Total);
    ~TReadProgress();  // closes the window
    TReadProgress(const TReadProgress&) = delete;
    TReadProgress& operator=(const TReadProgress&) = delete;

    // Where the read is: how much of the total (bytes of the file) and lines so far. Handles
    // the window's events, so call it every few milliseconds, not per line. False once the
    // user has asked to stop.
    bool Update(qint64 Done, qint64 Lines);
    // Opens the window now, whatever the delay, with these figures: before a box that makes
    // the read wait for the user.
    void ShowNow(qint64 Done, qint64 Lines);

    // A new stage of the same task: the line above the bar (with a Path, its %1 is the path),
    // the amount that fills the bar, and whether the figures count nodes rather than lines.
    void SetStage(const QString& What, const QString& Path, qint64 Total, bool CountsNodes = false);

    bool Shown() const { return FWindow != nullptr; }
    bool StopAsked() const;

private:
    void Open(qint64 Done, qint64 Lines);

    QString FTitle;
    QString FWhat;   // the line above the bar
    QString FPath;   // the file read, if any: its %1
    qint64 FTotal;
    bool FCountsNodes = false;
    QElapsedTimer FClock;                   // since the read began
    qint64 FShownAt = -1;                   // FClock's time of the last figures shown
    std::unique_ptr<TReadProgressWindow> FWindow;  // owned; made once the delay has passed
    std::unique_ptr<TShowMessageBeside> FBoxesBeside;  // owned, while the window is up; goes first
};

// How long a read runs before its window opens (half a second unless set); returns the
// previous delay. Zero opens it at the first Update.
std::chrono::milliseconds SetReadProgressDelay(std::chrono::milliseconds Delay);
