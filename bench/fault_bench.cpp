// What fresh memory costs on this machine: the first write to each page of a new mapping,
// which the kernel answers with a page fault and a zeroed page. A load's floor is mostly this
// where faults are slow, and mostly the program's own reading and splitting where they are
// cheap, so the table prints it beside the figures to say which kind of machine they are from.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>

namespace {

constexpr std::size_t Bytes = std::size_t(256) << 20;

// Writes one byte in every 4 KiB of a new anonymous mapping; with Huge, the mapping is asked
// for 2 MiB pages first (as the node pool and big streams are).
void TouchFreshMemory(benchmark::State& State, bool Huge)
{
    TStopwatch Watch(State);
    for (auto _ : State) {
        void* Mapping = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Mapping == MAP_FAILED) {
            State.SkipWithError("no memory to touch");
            break;
        }
#if defined(MADV_HUGEPAGE)
        if (Huge)
            madvise(Mapping, Bytes, MADV_HUGEPAGE);
#endif
        auto* Page = static_cast<volatile char*>(Mapping);
        Watch.Start();
        for (std::size_t At = 0; At < Bytes; At += 4096)
            Page[At] = 1;
        Watch.Stop();
        munmap(Mapping, Bytes);
    }
    State.counters["GiB per try"] = double(Bytes) / double(std::size_t(1) << 30);
}

}  // namespace

void RegisterFaultBenchmarks()
{
    for (const bool Huge : {false, true}) {
        auto* B = benchmark::RegisterBenchmark(Huge ? "fault/huge/256MiB" : "fault/small/256MiB", TouchFreshMemory, Huge);
        B->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    }
}
