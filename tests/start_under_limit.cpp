// The program's start-up in a process of its own, so a test can give it less memory than its
// outline needs. Prints each message box and then what the window shows, one per line:
//   message: <text>
//   window: <visible 0|1> nodes: <count>
// Usage: start_under_limit HEADROOM_MB [LEFT_MB] (run in the directory holding list.txt): the
// memory the process may take is limited to what Qt has taken at that point plus HEADROOM_MB
// (address space on POSIX, committed memory on Windows). With LEFT_MB, that headroom is then
// taken in 1 MiB blocks until none is left, and LEFT_MB of it given back, before the window is
// made: the program starts with only that much to spare, and the read's window opens at once.
#include "Unit1.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/read_progress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

bool LimitMemory(std::uint64_t Headroom)
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX Used{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&Used), sizeof Used))
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limit{};
    Limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    Limit.ProcessMemoryLimit = Used.PrivateUsage + Headroom;
    const HANDLE Job = CreateJobObjectW(nullptr, nullptr);  // lives as long as the process
    return Job && SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limit, sizeof Limit) &&
           AssignProcessToJobObject(Job, GetCurrentProcess());
#else
    rlim_t Pages = 0;
    std::ifstream("/proc/self/statm") >> Pages;
    const rlim_t Bytes = Pages * rlim_t(::sysconf(_SC_PAGESIZE)) + Headroom;
    const rlimit Bound{Bytes, Bytes};
    return Pages > 0 && ::setrlimit(RLIMIT_AS, &Bound) == 0;
#endif
}

// Takes memory in 1 MiB blocks until the system refuses, then gives back Left bytes of it. What
// stays taken is meant to: the process ends soon after.
void Exhaust(std::uint64_t Left)
{
    constexpr std::size_t Block = 1 << 20;
    std::vector<void*> Taken;
    Taken.reserve(1 << 16);
    while (Taken.size() < Taken.capacity())
        if (void* P = std::malloc(Block))
            Taken.push_back(P);
        else
            break;
    for (std::uint64_t Freed = 0; Freed < Left && !Taken.empty(); Freed += Block) {
        std::free(Taken.back());
        Taken.pop_back();
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int QtArgc = 1;
    TApplication Application(QtArgc, argv);
    SetShowMessageHandler([](const QString& Msg) { std::printf("message: %s\n", Msg.toUtf8().constData()); });
    // The limit comes after Qt's own start, so what runs short is the outline's share.
    if (!LimitMemory(std::uint64_t(std::strtoull(argv[1], nullptr, 10)) << 20))
        return 3;
    if (argc == 3) {
        Exhaust(std::uint64_t(std::strtoull(argv[2], nullptr, 10)) << 20);
        SetReadProgressDelay(std::chrono::milliseconds(0));
    }
    Application.CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();
    std::printf("window: %d nodes: %zu\n", Form1->isVisible() ? 1 : 0, Form1->vst1->TotalCount());
    return 0;
}
