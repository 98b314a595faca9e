// Resident memory, message counting and loaded windows for the benchmarks.
#include "bench_support.h"

#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <malloc.h>
#include <unistd.h>

// Reads this process's memory figures from Linux's /proc, switches perf's counting over a pair of
// file descriptors, and builds a window with an outline loaded. To measure a peak, call
// ResetPeakResident, run the step, then read PeakResidentBytes, which does not trim the heap
// itself.
void ReleaseFreedMemory() { malloc_trim(0); }

void PerfCounting(bool On)
{
    // Parsed once, on the first call. "5,6" gives control 5 and acknowledgement 6; a value such as
    // "5" sets both to -1, undoing the half that was read.
    static const auto Channel = [] {
        int Control = -1, Ack = -1;
        if (const char* Fds = std::getenv("LISTTREE_PERF_CTL"); !Fds || std::sscanf(Fds, "%d,%d", &Control, &Ack) != 2)
            Control = Ack = -1;
        return std::pair{Control, Ack};
    }();
    if (Channel.first < 0)
        return;
    const char* Command = On ? "enable\n" : "disable\n";
    if (write(Channel.first, Command, std::strlen(Command)) < 0)
        return;
    // perf answers "ack" once it has acted, so nothing before or after the measured part is counted.
    char Answer[16];
    (void)!read(Channel.second, Answer, sizeof Answer);
}

std::int64_t ResidentBytes()
{
    ReleaseFreedMemory();
    long Pages = 0, Resident = 0;
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(Statm);
    }
    // statm counts pages: 1000 of them at 4096 bytes make 4,096,000.
    return std::int64_t(Resident) * sysconf(_SC_PAGESIZE);
}

void ResetPeakResident()
{
    ReleaseFreedMemory();
    if (FILE* ClearRefs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", ClearRefs);
        std::fclose(ClearRefs);
    }
}

std::int64_t PeakResidentBytes()
{
    long Kilobytes = 0;
    if (FILE* Status = std::fopen("/proc/self/status", "r")) {
        char Line[256];
        while (std::fgets(Line, sizeof Line, Status))
            if (std::sscanf(Line, "VmHWM: %ld kB", &Kilobytes) == 1)
                break;
        std::fclose(Status);
    }
    return std::int64_t(Kilobytes) * 1024;
}

bool HugeRuns() { return qEnvironmentVariableIntValue("LISTTREE_BENCH_HUGE") != 0; }

std::unique_ptr<TForm1> LoadedForm(TOutlineShape Shape, std::int64_t Lines)
{
    auto Form = std::make_unique<TForm1>();
    Form->vst1->TreeOptions.MiscOptions += toCheckSupport;  // as FormCreate does
    // Lives through the load, so that a reported line does not wait for a user.
    TMessageCounter Messages;
    Form->LoadTreeFromFile(OutlineFile(Shape, Lines), Form->vst1);
    return Form;
}

TMessageCounter::TMessageCounter()
{
    SetShowMessageHandler([this](const QString&) { ++Count; });
}

// Clears the handler instead of restoring an earlier one, so counters should not overlap.
TMessageCounter::~TMessageCounter() { SetShowMessageHandler(nullptr); }
