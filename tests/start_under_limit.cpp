// The program's start-up in a process of its own, so a test can give it less memory than its
// outline needs. Prints each message box and then what the window shows, one per line:
//   message: <text>
//   window: <visible 0|1> nodes: <count>
// Usage: start_under_limit HEADROOM_MB (run in the directory holding list.txt): the address
// space is limited to what Qt has taken at that point plus HEADROOM_MB.
#include "Unit1.h"

#include "platform/application.h"
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int QtArgc = 1;
    TApplication Application(QtArgc, argv);
    SetShowMessageHandler([](const QString& Msg) { std::printf("message: %s\n", Msg.toUtf8().constData()); });
    // The limit comes after Qt's own start, so what runs short is the outline's share.
    rlim_t Pages = 0;
    std::ifstream("/proc/self/statm") >> Pages;
    const rlim_t Limit = Pages * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(std::strtoull(argv[1], nullptr, 10)) << 20);
    const rlimit Bound{Limit, Limit};
    if (Pages == 0 || ::setrlimit(RLIMIT_AS, &Bound) != 0)
        return 3;
    Application.CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();
    std::printf("window: %d nodes: %zu\n", Form1->isVisible() ? 1 : 0, Form1->vst1->TotalCount());
    return 0;
}
