// Loading: the floor (read, decode, split, count indentation), the real load, and memory.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include "platform/files.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {


std::string Name(const char* What, TOutlineShape Shape, std::int64_t Lines)
{
    return std::string(What) + "/" + ShapeName(Shape) + "/" + std::to_string(Lines);
}

// The least any loader must do: the file into memory, decoded, split, indentation counted.
void Floor(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    const QString Path = OutlineFile(Shape, Lines);
    TStopwatch Watch(State);
    for (auto _ : State) {
        Watch.Start();
        TFileStream Stream(Path);
        TStringList List;
        List.LoadFromStream(Stream);
        std::int64_t Count = 0, Levels = 0;
        QStringView Line;
        while (List.NextLine(Line)) {
            const char16_t* Unit = Line.utf16();
            const char16_t* End = Unit + Line.size();
            while (Unit != End && (*Unit == u'\t' || *Unit == u' '))
                ++Unit;
            Levels += Unit - Line.utf16();
            ++Count;
        }
        benchmark::DoNotOptimize(Levels);
        benchmark::DoNotOptimize(Count);
        Watch.Stop();
    }
    State.counters["lines"] = double(Lines);
}

void Load(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    const QString Path = OutlineFile(Shape, Lines);
    TForm1 Form;
    Form.vst1->TreeOptions.MiscOptions += toCheckSupport;
    TMessageCounter Messages;
    TStopwatch Watch(State);
    for (auto _ : State) {
        Form.vst1->Clear();  // so the load's own Clear finds nothing to do
        Watch.Start();
        Form.LoadTreeFromFile(Path, Form.vst1);
        Watch.Stop();
    }
    State.counters["nodes"] = double(Form.vst1->TotalCount());
    State.counters["messages"] = double(Messages.Count) / double(State.iterations());
    Form.vst1->Clear();
}

// Resident memory after a load minus before, per node; and how much of it the captions'
// own code units explain.
void Memory(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    const QString Path = OutlineFile(Shape, Lines);
    TStopwatch Watch(State);
    for (auto _ : State) {
        TForm1 Form;
        Form.vst1->TreeOptions.MiscOptions += toCheckSupport;
        TMessageCounter Messages;
        const std::int64_t Before = ResidentBytes();
        Watch.Start();
        Form.LoadTreeFromFile(Path, Form.vst1);
        Watch.Stop();
        const std::int64_t After = ResidentBytes();
        const double Nodes = double(Form.vst1->TotalCount());
        double CaptionBytes = 0;
        for (PVirtualNode Node = Form.vst1->GetFirst(); Node; Node = Form.vst1->GetNext(Node))
            CaptionBytes += 2.0 * static_cast<PNodeData>(Form.vst1->GetNodeData(Node))->Caption.size();
        State.counters["nodes"] = Nodes;
        State.counters["B/node"] = double(After - Before) / Nodes;
        State.counters["caption B/node"] = CaptionBytes / Nodes;
        State.counters["resident MB"] = double(After - Before) / 1e6;
        State.counters["index B/node"] = double(Form.vst1->Store().RowIndex().MemoryBytes()) / Nodes;
    }
}

void Register(const char* What, void (*Body)(benchmark::State&, TOutlineShape, std::int64_t),
              TOutlineShape Shape, std::int64_t Lines, int Iterations = 0)
{
    auto* B = benchmark::RegisterBenchmark(Name(What, Shape, Lines).c_str(), Body, Shape, Lines);
    B->UseManualTime()->Unit(benchmark::kMillisecond);
    if (Iterations)
        B->Iterations(Iterations);
    else if (Lines >= 1'000'000)
        B->MinTime(2.0);  // a dozen tries at the big figures, so the fastest is a quiet one
}

}  // namespace

void RegisterLoadBenchmarks()
{
    // Scaling: the floor and the load side by side, for the plot.
    for (const TOutlineShape Shape : {TOutlineShape::Flat, TOutlineShape::Balanced}) {
        for (const std::int64_t Lines : {1'000, 10'000, 100'000, 1'000'000}) {
            Register("floor", Floor, Shape, Lines);
            Register("load", Load, Shape, Lines);
        }
    }
    Register("floor", Floor, TOutlineShape::BadLines, 1'000'000);
    Register("load", Load, TOutlineShape::BadLines, 1'000'000);
    for (const std::int64_t Lines : {5'000, 10'000, 20'000}) {
        Register("floor", Floor, TOutlineShape::Deep, Lines, 3);
        Register("load", Load, TOutlineShape::Deep, Lines, 3);
    }
    // The same text as a 1M-node subtree on the clipboard: the floor for copy and paste.
    Register("floor", Floor, TOutlineShape::Rooted, 1'000'000);
    Register("memory", Memory, TOutlineShape::Balanced, 1'000'000, 1);
    Register("memory", Memory, TOutlineShape::Flat, 1'000'000, 1);
    if (HugeRuns()) {
        Register("floor", Floor, TOutlineShape::Flat, 16'000'000, 2);
        Register("load", Load, TOutlineShape::Flat, 16'000'000, 2);
        Register("memory", Memory, TOutlineShape::Flat, 16'000'000, 1);
    }
}
