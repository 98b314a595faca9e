// Application: the default error handler and the message loop.
#include "application.h"

#include "dialogs.h"
#include "exceptions.h"
#include "listtree_version.h"
#include "paint_threads.h"
#include "platform/tree/accessibility/tree_accessible.h"

#include <QDir>
#include <QIcon>

namespace {

// Runs before Qt starts. On Windows Qt's default font engine (GDI) asks the system for a font's
// outline metrics and reads them even when it got none; a font whose glyphs are bitmaps only
// (a colour emoji font, as Wine offers from the machine's fonts) has none, and the program dies
// the first time a caption needs that font. The DirectWrite engine reads such fonts safely. The
// program takes no command line, so the choice is made here; a platform named in the
// environment is left as it is.
int& ChoosePlatform(int& Argc)
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
#endif
    return Argc;
}

// Every size of the icon the program carries under :/icon (none in the test programs).
QIcon ProgramIcon()
{
    QIcon Icon;
    for (const QFileInfo& File : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files))
        Icon.addFile(File.filePath());
    return Icon;
}

}  // namespace

TApplication::TApplication(int& Argc, char** Argv) : FQtApplication(ChoosePlatform(Argc), Argv)
{
    QApplication::setApplicationVersion(QStringLiteral(LISTTREE_VERSION_STRING));
    QApplication::setWindowIcon(ProgramIcon());
    InstallTreeAccessibility();  // screen readers see the trees' rows
    KeepPaintThreads();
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
