// TFindBar: two lines, so it fits a narrow tree: the field and its buttons, then the count and
// the case toggle.
#include "platform/tree/find/find_bar.h"

#include "platform/accessible_events.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// Icon counts only when Arrow is Qt::NoArrow; otherwise the arrow is drawn and Icon is ignored.
QToolButton* Button(QWidget* Parent, QStyle::StandardPixmap Icon, Qt::ArrowType Arrow, const QString& Name,
                    const QString& Tip)
{
    auto* Result = new QToolButton(Parent);  // owned by Parent
    if (Arrow != Qt::NoArrow)
        Result->setArrowType(Arrow);
    else
        Result->setIcon(Parent->style()->standardIcon(Icon, nullptr, Parent));
    Result->setAutoRaise(true);
    Result->setAccessibleName(Name);
    Result->setToolTip(Tip);
    // Reached by Tab but not focused by a click, so clicking a button leaves the keyboard in the
    // field.
    Result->setFocusPolicy(Qt::TabFocus);
    return Result;
}

}  // namespace

TFindBar::TFindBar(QWidget* Parent)
    : QWidget(Parent), FField(new QLineEdit(this)), FCount(new QLabel(this)),
      FPrevious(Button(this, QStyle::SP_ArrowUp, Qt::UpArrow, tr("Previous match"), tr("Previous match (Shift+F3)"))),
      FNext(Button(this, QStyle::SP_ArrowDown, Qt::DownArrow, tr("Next match"), tr("Next match (F3)"))),
      FMatchCase(new QCheckBox(tr("Match case"), this)),
      FClose(Button(this, QStyle::SP_TitleBarCloseButton, Qt::NoArrow, tr("Close"), tr("Close (Esc)")))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    FField->setPlaceholderText(tr("Find"));
    FField->setAccessibleName(tr("Find"));
    FField->setClearButtonEnabled(false);
    // The filter sees the field's keys before the field does, so Enter and Esc become requests
    // here.
    FField->installEventFilter(this);
    FCount->setAccessibleName(QString());
    FCount->setTextFormat(Qt::PlainText);

    auto* Layout = new QGridLayout(this);  // owned by the bar
    Layout->setContentsMargins(3, 3, 3, 3);
    Layout->setHorizontalSpacing(2);
    Layout->setVerticalSpacing(2);
    Layout->addWidget(FField, 0, 0);
    Layout->addWidget(FPrevious, 0, 1);
    Layout->addWidget(FNext, 0, 2);
    Layout->addWidget(FClose, 0, 3);
    Layout->addWidget(FCount, 1, 0);
    // Spans the three button columns of the line above; the field's column takes all spare width.
    Layout->addWidget(FMatchCase, 1, 1, 1, 3);
    Layout->setColumnStretch(0, 1);

    // Text and case changes raise the same signal, which carries no data: the receiver reads both
    // through Query().
    connect(FField, &QLineEdit::textChanged, this, &TFindBar::QueryChanged);
    connect(FMatchCase, &QCheckBox::toggled, this, &TFindBar::QueryChanged);
    connect(FNext, &QToolButton::clicked, this, &TFindBar::NextAsked);
    connect(FPrevious, &QToolButton::clicked, this, &TFindBar::PreviousAsked);
    connect(FClose, &QToolButton::clicked, this, &TFindBar::Close);
}

TCaptionMatch TFindBar::Query() const
{
    return TCaptionMatch(FField->text(), FMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TFindBar::Open()
{
    // Shown before it is focused, as a hidden widget cannot take the keyboard focus.
    show();
    raise();
    FField->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it, while Enter searches for it again.
    FField->selectAll();
}

void TFindBar::ShowCount(const QString& Text)
{
    // The same count may be reported many times during a search; stopping here keeps a reader from
    // hearing it again.
    if (Text == FCount->text())
        return;
    FCount->setText(Text);
    // The label is what a reader can find; the field, where the reader is, describes itself
    // with it, so the change is heard without moving there.
    FField->setAccessibleDescription(Text);
    // The text and description are set by now, so a reader that starts later still finds them;
    // only the events are skipped.
    if (!AccessibleEventsWanted())
        return;
    QAccessibleEvent Name(FCount, QAccessible::NameChanged);
    SendAccessibleEvent(Name);
    QAccessibleEvent Description(FField, QAccessible::DescriptionChanged);
    SendAccessibleEvent(Description);
}

QString TFindBar::CountText() const { return FCount->text(); }

// Returning true keeps a find key from the field; other keys go on to it for editing.
bool TFindBar::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FField && Event->type() == QEvent::KeyPress && FindKey(*static_cast<QKeyEvent*>(Event)))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// Receives keys that the focused child left unhandled, such as F3 on a button. FindKey's result
// doesn't matter here, because the key is accepted either way.
void TFindBar::keyPressEvent(QKeyEvent* Event)
{
    FindKey(*Event);
    Event->accept();  // keys typed in the bar are never the tree's
}

bool TFindBar::FindKey(const QKeyEvent& Event)
{
    // Enter on the numeric keypad carries KeypadModifier; without this mask it would count as a
    // modified key and be refused below.
    const Qt::KeyboardModifiers Modifiers = Event.modifiers() & ~Qt::KeypadModifier;
    const bool Shift = Modifiers == Qt::ShiftModifier;
    // Shift must be the sole modifier: Ctrl+Enter and Ctrl+Shift+F3 both return false.
    if (Modifiers != Qt::NoModifier && !Shift)
        return false;
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        if (Shift)
            emit PreviousAsked();
        else
            emit NextAsked();
        return true;
    case Qt::Key_Escape:
        if (Shift)
            return false;
        Close();
        return true;
    default:
        return false;
    }
}

// Hidden before the signal goes out, so TTreeFind::Closed already sees the bar as closed and its
// repaint finds no text to mark.
void TFindBar::Close()
{
    hide();
    emit Closed();
}
