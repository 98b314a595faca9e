// Application: the default error handler and the message loop.
#include "application.h"

#include "dialogs.h"
#include "exceptions.h"
#include "tree/tree_accessible.h"

TApplication::TApplication(int& Argc, char** Argv) : FQtApplication(Argc, Argv)
{
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    InstallTreeAccessibility();  // screen readers see the trees' rows
}

TApplication::~TApplication() { FForms.clear(); }

void TApplication::RunCreateHandler(TForm& Form)
{
    if (!Form.OnCreate)
        return;
    try {
        Form.OnCreate(&Form);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        ShowMessage(E.Message());
    } catch (const std::bad_alloc&) {
        ShowMessage(QStringLiteral("Out of memory."));
    } catch (const std::exception& E) {
        ShowMessage(QString::fromLocal8Bit(E.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("An unknown error occurred."));
    }
}

int TApplication::Run()
{
    if (!FMainForm)
        return 0;
    FMainForm->show();
    return QApplication::exec();
}
