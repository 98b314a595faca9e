// TForm: a top-level window with a creation event, run once the form is fully built.
#pragma once

#include <QWidget>

#include <functional>

class TForm : public QWidget {
public:
    explicit TForm(QWidget* Parent = nullptr) : QWidget(Parent) {}

    std::function<void(QObject* Sender)> OnCreate;

    // Client area size, as a form resource gives it.
    void SetClientSize(int Width, int Height) { resize(Width, Height); }
};
