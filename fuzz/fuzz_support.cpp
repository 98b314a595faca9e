// One QApplication for the life of the fuzzing process.
#include "fuzz_support.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

void StartQtOnce(int* Argc, char*** Argv)
{
    static QApplication* Application = nullptr;
    if (Application)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc, so give it storage that outlives this call, and only the
    // program's name: libFuzzer's flags are none of Qt's business.
    static int QtArgc = 1;
    static char* QtArgv[] = {(*Argv)[0], nullptr};
    (void)Argc;
    Application = new QApplication(QtArgc, QtArgv);  // lives until exit, as the program's would
}

void FuzzFail(const char* What, const QString& Detail)
{
    std::fprintf(stderr, "check failed: %s\n%s\n", What, Detail.toUtf8().constData());
    std::abort();
}
