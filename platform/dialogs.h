// Message boxes. Every box goes through one function, which tests and tools may replace.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Shows Msg in a modal box with one OK button and returns when it is closed. The box opens
// over the window a TShowMessageOver names, else over the program's active window, else (at
// start-up, before any window shows) in the middle of the screen. Ctrl+C in the box copies
// its text, as system message boxes allow.
void ShowMessage(const QString& Msg);

// While it lives, boxes open over Window: a drop from another program is handled while that
// program, not this one, has the active window.
class TShowMessageOver {
public:
    explicit TShowMessageOver(QWidget* Window);
    ~TShowMessageOver();
    TShowMessageOver(const TShowMessageOver&) = delete;
    TShowMessageOver& operator=(const TShowMessageOver&) = delete;

private:
    QPointer<QWidget> FPrevious;
};

// While it lives, boxes open beside Window instead of over it, and leave it usable: Window is
// meant to be the modal window of the moment (a progress window with a Stop button), and each
// box is a window that belongs to it without a modality of its own, so both take input while
// the rest of the program waits. Window keeps its place unless the box cannot fit beside it
// on the screen; then the two are set side by side (or one above the other).
class TShowMessageBeside {
public:
    explicit TShowMessageBeside(QWidget* Window);
    ~TShowMessageBeside();
    TShowMessageBeside(const TShowMessageBeside&) = delete;
    TShowMessageBeside& operator=(const TShowMessageBeside&) = delete;

    // Closes the box that is up, if any, as its OK button would: ShowMessage returns.
    void CloseBox();

private:
    friend void ShowMessage(const QString& Msg);
    void Show(const QString& Msg);

    TShowMessageBeside* FPrevious;  // not owned: the one this replaced, restored at the end
    QPointer<QWidget> FWindow;      // not owned
    QPointer<QWidget> FBox;         // not owned: the box ShowMessage is showing
};

// Replaces what ShowMessage does (nullptr restores the box); returns the previous handler.
using TShowMessageHandler = std::function<void(const QString& Msg)>;
TShowMessageHandler SetShowMessageHandler(TShowMessageHandler Handler);

// Tells the user something in passing, without stopping them: Msg in a tooltip-like note just
// below Near (Over's coordinates), which goes by itself after a few seconds or on a click. Keys
// go on to the window meanwhile. One note per window: a new one replaces the last.
void ShowNotice(QWidget* Over, const QRect& Near, const QString& Msg);
// What Over shows has moved (it scrolled): a note below a place in it goes, as it does by itself
// when Over is hidden or resized or its window moves.
void NoticeMovedAway(QWidget* Over);
// Replaces what ShowNotice does (nullptr restores the note); returns the previous handler.
using TShowNoticeHandler = std::function<void(const QString& Msg)>;
TShowNoticeHandler SetShowNoticeHandler(TShowNoticeHandler Handler);
