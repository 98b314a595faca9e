// Application: start-up, form creation with the default error handler, and the message loop.
#pragma once

#include "forms.h"

#include <QApplication>

#include <exception>
#include <memory>

class TApplication {
public:
    TApplication(int& Argc, char** Argv);
    ~TApplication();

    void Initialize() {}
    bool MainFormOnTaskBar = true;  // a top-level window always has its own taskbar entry here

    // Builds a T (the application owns it; the first becomes the main form), then runs its
    // OnCreate handler; an exception escaping the handler goes to HandleException and
    // start-up goes on.
    template <typename T>
    void CreateForm(T*& Reference)
    {
        auto Form = std::make_unique<T>();
        Reference = Form.get();
        FForms.push_back(std::move(Form));
        if (!FMainForm)
            FMainForm = Reference;
        RunCreateHandler(*Reference);
    }

    // Shows the main form and processes events until it closes; returns the exit code.
    int Run();

    // The default error handler: the exception's message in a message box.
    static void HandleException(std::exception_ptr Error);

    TForm* MainForm() const { return FMainForm; }

    // The creation step on its own: Form's OnCreate under the default error handler.
    static void RunCreateHandler(TForm& Form);

private:

    QApplication FQtApplication;
    std::vector<std::unique_ptr<TForm>> FForms;  // owned, destroyed before the Qt application
    TForm* FMainForm = nullptr;                  // not owned: one of FForms
};
