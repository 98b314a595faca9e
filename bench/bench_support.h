// What the benchmark files share: resident memory, the huge-run switch, a loaded main window.
#pragma once

#include "Unit1.h"
#include "outline_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <sys/resource.h>

// Hands freed heap back to the system, so the next measured step pays for fresh memory as it
// would in a program that just started, whatever ran before it.
void ReleaseFreedMemory();

// Resident memory of this process in bytes, after handing freed heap back to the system so
// earlier benchmarks do not lend this one their pages.
std::int64_t ResidentBytes();

// The most resident memory this process has had since the last ResetPeakResident, in bytes
// (Linux's high-water mark, which the reset brings down to what is resident now).
void ResetPeakResident();
std::int64_t PeakResidentBytes();

// LISTTREE_BENCH_HUGE=1 adds the 16M-line runs (about 1 GB of file each, a few minutes).
bool HugeRuns();

// The main window with Shape/Lines loaded; the message box counts instead of showing.
std::unique_ptr<TForm1> LoadedForm(TOutlineShape Shape, std::int64_t Lines);

// Turns `perf stat`'s counting on or off, when it runs the benchmarks with a control channel
// (bench/perf_stat.sh): its counts then cover the measured parts only, not the setup around
// them. Without LISTTREE_PERF_CTL ("control fd,acknowledgement fd") it does nothing.
void PerfCounting(bool On);

// Times one iteration's measured part and keeps the fastest, in wall time and in this
// thread's CPU time (user and system, page faults included). On a shared machine the minimum
// is the figure least disturbed by other work, and CPU time is not stretched by waiting for a
// core; on an idle machine the two agree. The table reports both ("min ms", "min cpu ms").
// Beside them, the mean user-mode CPU time ("user ms"): it leaves out the kernel's work, page
// faults above all, so it shows what a machine with cheap page faults would spend. The kernel
// splits CPU time into user and system by sampling, so it is a mean, not a fastest try.
class TStopwatch {
public:
    // Prefix names a second stopwatch of the same benchmark: its counters are Prefix + "min ms"
    // and Prefix + "min cpu ms", and the benchmark's own time stays the first one's.
    explicit TStopwatch(benchmark::State& State, std::string Prefix = {}) : FState(State), FPrefix(std::move(Prefix)) {}
    ~TStopwatch()
    {
        FState.counters[FPrefix + "min ms"] = FBest * 1e3;
        FState.counters[FPrefix + "min cpu ms"] = FBestCpu * 1e3;
        if (FTries)
            FState.counters[FPrefix + "user ms"] = FUser / double(FTries) * 1e3;
    }
    void Start()
    {
        ReleaseFreedMemory();
        if (FPrefix.empty())
            PerfCounting(true);
        FStartUser = ThreadUser();
        FStartCpu = ThreadCpu();
        FStart = std::chrono::steady_clock::now();
    }
    void Stop()
    {
        const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        const double Cpu = ThreadCpu() - FStartCpu;
        FUser += ThreadUser() - FStartUser;
        ++FTries;
        if (FPrefix.empty()) {
            PerfCounting(false);
            FState.SetIterationTime(Seconds);
        }
        FBest = std::min(FBest, Seconds);
        FBestCpu = std::min(FBestCpu, Cpu);
    }

private:
    static double ThreadCpu()
    {
        timespec Now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
        return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
    }
    static double ThreadUser()
    {
        rusage Usage{};
        getrusage(RUSAGE_THREAD, &Usage);
        return double(Usage.ru_utime.tv_sec) + double(Usage.ru_utime.tv_usec) * 1e-6;
    }
    benchmark::State& FState;
    std::string FPrefix;
    std::chrono::steady_clock::time_point FStart;
    double FStartCpu = 0, FStartUser = 0, FUser = 0;
    std::int64_t FTries = 0;
    double FBest = 1e300, FBestCpu = 1e300;
};

// Counts message boxes for as long as it lives.
class TMessageCounter {
public:
    TMessageCounter();
    ~TMessageCounter();
    std::int64_t Count = 0;
};
