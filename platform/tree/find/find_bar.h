// The find bar: a text field, the match count, previous and next buttons, a "Match case"
// toggle and a close button. It knows nothing of what is searched: it says what the user asks
// for and shows the count it is given.
//
// Keys in it: Enter and F3 ask for the next match, Shift+Enter and Shift+F3 for the previous
// one, Esc closes it. Every key stays in the bar: none reaches the widget it sits in.
#pragma once

#include "platform/tree/find/caption_match.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* Parent);

    // The field's text and the case toggle.
    TCaptionMatch Query() const;
    // Shows the bar with the field focused and its text selected.
    void Open();
    // The count, as the user reads it; a screen reader is told when it changes.
    void ShowCount(const QString& Text);
    QString CountText() const;
    QLineEdit* Field() const { return FField; }

signals:
    void QueryChanged();
    void NextAsked();
    void PreviousAsked();
    void Closed();  // by Esc or the close button; the bar is hidden already

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Enter, F3, Esc and their Shift forms; false for any other key.
    bool FindKey(const QKeyEvent& Event);
    void Close();

    QLineEdit* FField;        // owned by the bar (a child widget), as are the others
    QLabel* FCount;
    QToolButton* FPrevious;
    QToolButton* FNext;
    QCheckBox* FMatchCase;
    QToolButton* FClose;
};
