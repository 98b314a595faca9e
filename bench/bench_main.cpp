// Runs every benchmark inside a QApplication (offscreen), then prints the table of figures
// with each load as a ratio to its floor, and writes scaling.dat for the plot.
#include "bench_benchmarks.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// One benchmark's figures, stored under its BaseName. The times start as NAN so that a figure
// nobody measured cannot pass for a time of zero; WriteScaling tests for it with isnan.
struct TResult {
    double Ms = NAN;     // the fastest iteration (the mean if a benchmark does not say)
    double CpuMs = NAN;  // the fastest iteration in CPU time
    // Holds every counter under its full name, including those of a prefixed stopwatch such as
    // "seek min ms", which Paired and PairedAgainst look up later.
    std::map<std::string, double> Counters;
};

// "load/flat/1000" from "load/flat/1000/iterations:3/manual_time".
std::string BaseName(const std::string& Name)
{
    // End moves to the next slash on each pass. For the name above it goes 4, 9, 14, and the first
    // 14 characters are "load/flat/1000". The first search starts at 0 and the later ones one past
    // the last slash, or they would find the same slash again.
    std::size_t End = 0;
    // The npos test matters: npos + 1 wraps to 0, so a name with fewer than three slashes would be
    // searched again from its start. With the test, End stays npos and substr returns the whole
    // name.
    for (int Part = 0; Part < 3 && End != std::string::npos; ++Part)
        End = Name.find('/', End + (Part ? 1 : 0));
    return Name.substr(0, End);
}

// Shows the usual console output and keeps every result for the table.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        // The base class prints the console lines; without this call the run would collect its
        // results silently.
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            // Failed runs have no usable time, and aggregates (mean, median and the like over
            // repetitions) would overwrite the entry of the runs they summarise, since BaseName
            // cuts both to the same key.
            if (R.error_occurred || R.run_type != Run::RT_Iteration)
                continue;
            // Repetitions share one entry too, so the last one reported is what the table shows.
            TResult& Result = Results[BaseName(R.benchmark_name())];
            // The adjusted time is per iteration in the benchmark's own unit. Dividing by that
            // unit's multiplier gives seconds, and the millisecond multiplier brings it to ms:
            // 2500 µs × 1000 / 1000000 = 2.5 ms.
            Result.Ms = R.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                        benchmark::GetTimeUnitMultiplier(R.time_unit);
            for (const auto& [Name, Counter] : R.counters)
                Result.Counters[Name] = Counter.value;
            // TStopwatch leaves its fastest try in this counter, and it replaces the mean set
            // above. Only the names without a prefix are taken here, so a second stopwatch cannot
            // displace the benchmark's own time.
            if (Result.Counters.count("min ms"))
                Result.Ms = Result.Counters["min ms"];
            if (Result.Counters.count("min cpu ms"))
                Result.CpuMs = Result.Counters["min cpu ms"];
        }
    }
    std::map<std::string, TResult> Results;
};

// Prints one Markdown row per call. A row whose benchmark or floor has no result is left out, so a
// filtered run, or one without the 16M-line shapes, gives a shorter table rather than an error.
// Ratios are taken from CPU times, and Target is text to print: nothing compares a figure with it.
class TTable {
public:
    explicit TTable(const std::map<std::string, TResult>& Results) : FResults(Results) {}

    void Header()
    {
        std::printf("\n| figure | measured: wall (CPU) | floor: wall (CPU) | ratio (CPU) | target |\n"
                    "|---|---|---|---|---|\n");
    }
    // A time with its floor and ratio.
    void Load(const char* Figure, const std::string& Name, const char* Target)
    {
        // Name has to be spelled as BaseName leaves it, with no "/iterations:" part, or nothing is
        // found and the row disappears.
        const TResult* Load = Find(Name);
        const TResult* Floor = Find(FloorOf(Name));
        if (!Load || !Floor)
            return;
        std::printf("| %s | %s (%s) | %s (%s) | %.2f × | %s |\n", Figure, Time(Load->Ms).c_str(),
                    Time(Load->CpuMs).c_str(), Time(Floor->Ms).c_str(), Time(Floor->CpuMs).c_str(),
                    Load->CpuMs / Floor->CpuMs, Target);
    }
    // A time with no floor, so the floor and ratio columns stay empty. It shares its name with the
    // private formatter; the argument list decides which of the two is called.
    void Time(const char* Figure, const std::string& Name, const char* Target, const char* Note = "")
    {
        const TResult* Result = Find(Name);
        if (!Result)
            return;
        // Below a tenth of a millisecond the thread's CPU clock is too coarse to be worth showing.
        const std::string Cpu = Result->Ms >= 0.1 ? " (" + Time(Result->CpuMs) + ")" : "";
        std::printf("| %s | %s%s%s | | | %s |\n", Figure, Time(Result->Ms).c_str(), Cpu.c_str(), Note, Target);
    }
    // A time against the floor of another file.
    void Against(const char* Figure, const std::string& Name, const std::string& FloorName, const char* Target)
    {
        const TResult* Result = Find(Name);
        const TResult* Floor = Find(FloorName);
        if (!Result || !Floor)
            return;
        // Three decimals here, against two in Load, because these ratios can be small: with two,
        // 0.008 and 0.012 would both print as 0.01 beside a target of ≤ 0.01.
        std::printf("| %s | %s (%s) | %s (%s) | %.3f × | %s |\n", Figure, Time(Result->Ms).c_str(),
                    Time(Result->CpuMs).c_str(), Time(Floor->Ms).c_str(), Time(Floor->CpuMs).c_str(),
                    Result->CpuMs / Floor->CpuMs, Target);
    }
    // A time against another measured in turn with it, in the same benchmark (Prefix's counters).
    void Paired(const char* Figure, const std::string& Name, const std::string& Prefix, const char* Target)
    {
        const TResult* Result = Find(Name);
        // Prefix carries its own trailing space: "1k " gives the key "1k min ms". Testing this one
        // key is enough for the lookups below, as TStopwatch's destructor writes the wall and CPU
        // minimum together.
        if (!Result || !Result->Counters.count(Prefix + "min ms"))
            return;
        const double Ms = Result->Counters.at(Prefix + "min ms"), CpuMs = Result->Counters.at(Prefix + "min cpu ms");
        std::printf("| %s | %s (%s) | %s (%s) | %.3f × | %s |\n", Figure, Time(Result->Ms).c_str(),
                    Time(Result->CpuMs).c_str(), Time(Ms).c_str(), Time(CpuMs).c_str(), Result->CpuMs / CpuMs, Target);
    }
    // A second stopwatch of a benchmark (Prefix's counters) against another's floor.
    void PairedAgainst(const char* Figure, const std::string& Name, const std::string& Prefix,
                       const std::string& FloorName, const char* Target)
    {
        const TResult* Result = Find(Name);
        const TResult* Floor = Find(FloorName);
        if (!Result || !Floor || !Result->Counters.count(Prefix + "min ms"))
            return;
        const double Ms = Result->Counters.at(Prefix + "min ms"), CpuMs = Result->Counters.at(Prefix + "min cpu ms");
        // A stopwatch that was never stopped still holds its starting 1e300 seconds, which its
        // destructor writes out as 1e303 ms.
        if (Ms > 1e300)
            return;  // not measured for this shape
        // The measured columns show the prefixed stopwatch; the benchmark's own Ms and CpuMs play
        // no part in this row.
        std::printf("| %s | %s (%s) | %s (%s) | %.3f × | %s |\n", Figure, Time(Ms).c_str(), Time(CpuMs).c_str(),
                    Time(Floor->Ms).c_str(), Time(Floor->CpuMs).c_str(), CpuMs / Floor->CpuMs, Target);
    }
    // A counter of one run.
    void Counter(const char* Figure, const std::string& Name, const char* Counter, const char* Unit, const char* Target)
    {
        const TResult* Result = Find(Name);
        // A counter missing from the run drops the row, just as a missing benchmark does.
        if (!Result || !Result->Counters.count(Counter))
            return;
        std::printf("| %s | %.2f %s | | | %s |\n", Figure, Result->Counters.at(Counter), Unit, Target);
    }
    // Two steps together against one floor.
    void Sum(const char* Figure, const std::string& First, const std::string& Second, const char* Target)
    {
        const TResult* A = Find(First);
        const TResult* B = Find(Second);
        // Only First chooses the floor, so both steps must be of the same shape and size:
        // "copy/rooted/1000000" and "paste/rooted/1000000" are both held against
        // "floor/rooted/1000000".
        const TResult* Floor = Find(FloorOf(First));
        if (!A || !B || !Floor)
            return;
        std::printf("| %s | %s (%s) | %s (%s) | %.2f × | %s |\n", Figure, Time(A->Ms + B->Ms).c_str(),
                    Time(A->CpuMs + B->CpuMs).c_str(), Time(Floor->Ms).c_str(), Time(Floor->CpuMs).c_str(),
                    (A->CpuMs + B->CpuMs) / Floor->CpuMs, Target);
    }
    // Splits a node's memory into its caption and the rest: at 100 B/node with 60 for captions, 40
    // is printed as beyond them.
    void Memory(const char* Figure, const std::string& Name, const char* Target)
    {
        const auto Found = FResults.find(Name);
        if (Found == FResults.end())
            return;
        const auto& C = Found->second.Counters;
        // at() throws if a counter is absent, so a benchmark listed through Memory must set all
        // four counters read here, not just some of them.
        const double PerNode = C.at("B/node"), Caption = C.at("caption B/node");
        std::printf("| %s | %.1f B/node (captions %.1f, beyond them %.1f, row index %.2f; %.0f MB in all) | | | %s |\n",
                    Figure, PerNode, Caption, PerNode - Caption, C.at("index B/node"), C.at("resident MB"), Target);
    }

private:
    // Null when the benchmark has no result. The pointer leads into the map itself and stays good
    // because the table never changes it.
    const TResult* Find(const std::string& Name) const
    {
        const auto Found = FResults.find(Name);
        return Found == FResults.end() ? nullptr : &Found->second;
    }
    // Swaps the first part of the name for "floor": "load/flat/1000000" becomes
    // "floor/flat/1000000". The name must contain a slash, or substr throws on npos.
    static std::string FloorOf(const std::string& Name) { return "floor" + Name.substr(Name.find('/')); }
    // Switches to microseconds below one millisecond, so short times keep their digits: 12.34
    // gives "12.3 ms" and 0.25 gives "250.00 µs".
    static std::string Time(double Ms)
    {
        char Text[32];
        if (Ms >= 1)
            std::snprintf(Text, sizeof Text, "%.1f ms", Ms);
        else
            std::snprintf(Text, sizeof Text, "%.2f µs", Ms * 1000);
        return Text;
    }
    // A reference, not a copy: the map must outlive the table.
    const std::map<std::string, TResult>& FResults;
};

// What touching fresh memory cost in this run, so a reader knows what kind of machine the
// table comes from (see the README's speed section).
void PrintFaultCost(const std::map<std::string, TResult>& Results)
{
    // Scales a try's CPU time to a whole GiB. A try touches 256 MiB, which is 0.25 GiB, so 50 ms
    // becomes 200 ms per GiB. NAN if the benchmark did not run.
    const auto PerGiB = [&](const char* Name) -> double {
        const auto Found = Results.find(Name);
        if (Found == Results.end() || !Found->second.Counters.count("GiB per try"))
            return NAN;
        return Found->second.CpuMs / Found->second.Counters.at("GiB per try");
    };
    const double Small = PerGiB("fault/small/256MiB"), Huge = PerGiB("fault/huge/256MiB");
    if (std::isnan(Small))
        return;
    std::printf("\nFresh memory on this machine (CPU time to write one byte a page of a new mapping): "
                "%.0f ms per GiB on 4 KiB pages, %.0f ms per GiB on 2 MiB pages.\n",
                Small, Huge);
}

// The order of the calls is the order of the rows, whatever order the benchmarks ran in. The names
// repeat those given at registration, so renaming a benchmark there without changing it here
// silently loses its row.
void PrintTable(const std::map<std::string, TResult>& Results)
{
    TTable T(Results);
    PrintFaultCost(Results);
    T.Header();
    T.Load("load, balanced 1M", "load/balanced/1000000", "≤ 1.5 × floor (cheap faults)");
    T.Load("load, flat 1M", "load/flat/1000000", "≤ 1.5 × floor (cheap faults)");
    T.Load("load, badlines 1M (1% reported)", "load/badlines/1000000", "");
    T.Load("load, deep 5k", "load/deep/5000", "≤ 2.0 × floor");
    T.Load("load, deep 10k", "load/deep/10000", "≤ 2.0 × floor");
    T.Load("load, deep 20k", "load/deep/20000", "≤ 2.0 × floor");
    T.Load("load, flat 16M", "load/flat/16000000", "≤ 2.0 × floor");
    T.Memory("memory, balanced 1M", "memory/balanced/1000000", "≤ 110 B/node, ≤ 48 beyond captions");
    T.Memory("memory, flat 1M", "memory/flat/1000000", "");
    T.Memory("memory, flat 16M", "memory/flat/16000000", "≤ 2.5 GB");
    T.Against("first layout and paint, flat 1M", "paint/flat/1000000", "floor/flat/1000000", "");
    T.Against("first layout and paint, flat 16M", "paint/flat/16000000", "floor/flat/16000000", "≤ 0.01 × floor");
    // The first "B/node" is the counter's key and the second the unit printed after the value;
    // they differ where a benchmark has several counters in one unit, as with "new B/node" below.
    T.Counter("memory the shown window adds, flat 1M", "show_memory/flat/1000000", "B/node", "B/node", "≤ 1 B/node");
    T.Counter("memory the shown window adds, flat 16M", "show_memory/flat/16000000", "B/node", "B/node", "≤ 1 B/node");
    T.Against("expand all and paint, balanced 1M", "expand_all/balanced/1000000", "floor/balanced/1000000", "≤ 0.5 × floor");
    T.Counter("memory expand all adds, balanced 1M", "expand_all/balanced/1000000", "new B/node", "B/node", "≤ 4 B/node");
    T.Against("collapse all, balanced 1M", "collapse_all/balanced/1000000", "floor/balanced/1000000",
              "≤ 0.2 × floor, ≤ expand all");
    T.Against("1M-level chain: expand all, End, paint", "chain_end/chain/1000000", "floor/balanced/1000000",
              "≤ 0.1 × floor of balanced 1M");
    for (const char* Shape : {"flat/16000000", "balanced/1000000", "chain/1000000", "flat/1000"}) {
        const std::string Name = std::string("lookup/") + Shape;
        // Turns "flat/16000000" into "flat 16000000" for the label, while Name keeps the slash for
        // the lookup.
        const std::string What = std::string(Shape).replace(std::string(Shape).find('/'), 1, " ");
        T.Counter(("row → node, " + What).c_str(), Name, "row→node µs", "µs", "< 10 µs");
        T.Counter(("node → row, " + What).c_str(), Name, "node→row µs", "µs", "< 10 µs");
        T.Counter(("row index memory, " + What).c_str(), Name, "index B/node", "B/node", "≤ 2 B/node");
    }
    T.Time("jump to a random row and paint, flat 1k", "jump/flat/1000", "");
    // The floor here is the "1k " stopwatch inside the same benchmark, not the separate
    // jump/flat/1000 run shown in the row above.
    T.Paired("jump to a random row and paint, flat 16M (floor: flat 1k, in turn with it)", "jump/flat/16000000", "1k ",
             "≤ 1.2 × flat 1k");
    T.Time("scroll a page, expanded balanced 1M", "scroll_page/balanced/1000000", "< 1 ms CPU");
    T.Time("tick top of a 1M-node subtree", "tick/rooted/1000000", "≤ 50 ms");
    T.Time("untick it", "untick/rooted/1000000", "≤ 50 ms");
    T.Time("tick a leaf at depth 9 in it", "tick_leaf/rooted/1000000", "O(depth)");
    T.Time("tick top of a 20k chain", "tick/deep/20000", "");
    T.Time("tick the leaf of a 20k chain", "tick_leaf/deep/20000", "O(depth)");
    T.Load("copy a 1M-node subtree (its node stream)", "copy/rooted/1000000", "≤ 1.5 × floor");
    T.Load("paste it back", "paste/rooted/1000000", "≤ 1.5 × floor");
    T.Sum("copy + paste", "copy/rooted/1000000", "paste/rooted/1000000", "≤ 3.0 × floor");
    T.Load("another program asking for its text (UTF-8)", "copy_text/rooted/1000000", "");
    T.Time("10k lines of text dropped above the first of 1M top-level rows", "drop_before/flat/1000000", "");
    T.Counter("text of a 10k-level chain's copy: length", "chain_text/chain/10000", "text M units", "M units", "");
    T.Against("asking for it (it is made)", "chain_text/chain/10000", "floor/balanced/1000000", "");
    T.Counter("memory asking for it takes at peak", "chain_text/chain/10000", "peak MB", "MB", "");
    T.Counter("text of a 100k-level chain's copy: length", "chain_text/chain/100000", "text M units", "M units", "");
    T.Against("asking for it (it is left out)", "chain_text/chain/100000", "floor/balanced/1000000",
              "≤ 0.1 × floor of balanced 1M");
    T.Counter("memory asking for it takes at peak", "chain_text/chain/100000", "peak MB", "MB", "< 256 MB");
    T.Time("Clear, flat 1M", "clear/flat/1000000", "≤ 30 ms");
    for (const char* Shape : {"flat/16000000", "flat/1000000", "balanced/1000000"}) {
        const std::string Name = std::string("find/") + Shape, Floor = std::string("floor/") + Shape;
        // The position of the zeros is looked up in the untouched Shape. It still fits the edited
        // copy because the slash was replaced by a single space: "flat/16000000" has them at 7,
        // giving "flat 16M". Shapes in this list therefore need six zeros in a row.
        const std::string What = std::string(Shape).replace(std::string(Shape).find('/'), 1, " ").replace(
            std::string(Shape).find("000000"), 6, "M");
        // The limits on the gap between events are set for the largest shape alone; the other rows
        // leave that column blank.
        const bool Target = What == "flat 16M";
        T.PairedAgainst(("find: the last line from the first, " + What).c_str(), Name, "seek ", Floor, "");
        T.Against(("find: full count, " + What).c_str(), Name, Floor, Target || What == "balanced 1M" ? "≤ 0.5 × floor" : "");
        T.PairedAgainst(("find: the same, the first count after a change, " + What).c_str(), Name, "first count ", Floor, "");
        T.Counter(("find: worst gap between events while counting, " + What).c_str(), Name, "worst gap ms", "ms",
                  Target ? "< 50 ms" : "");
        T.Counter(("find: the same in CPU time, " + What).c_str(), Name, "worst gap cpu ms", "ms", Target ? "< 50 ms" : "");
        T.Counter(("find: memory while counting, " + What).c_str(), Name, "peak B/node", "B/node", "≤ 1 B/node");
        T.Counter(("find: memory once closed, " + What).c_str(), Name, "closed B/node", "B/node", "0");
        T.PairedAgainst(("type-ahead to the last row, " + What).c_str(), Name, "type-ahead ", Floor, "");
    }
    T.Time("Clear, balanced 1M", "clear/balanced/1000000", "≤ 30 ms");
}

// Columns: lines, then floor and load for flat, then for balanced (ms).
void WriteScaling(const std::map<std::string, TResult>& Results, const char* Path)
{
    // Opening the file empties it, so it holds this run's figures only.
    std::ofstream Out(Path);
    Out << "# lines floor_flat load_flat floor_balanced load_balanced first_paint_flat (ms)\n";
    for (const long Lines : {1'000L, 10'000L, 100'000L, 1'000'000L, 16'000'000L}) {
        // Builds the same key as BaseName, such as "load/flat/1000", and gives NAN for a benchmark
        // that did not run.
        const auto Ms = [&](const char* What, const char* Shape) {
            const auto Found = Results.find(std::string(What) + "/" + Shape + "/" + std::to_string(Lines));
            return Found == Results.end() ? NAN : Found->second.Ms;
        };
        // A size without a flat load gets no row at all; gaps in the later columns are filled in
        // instead.
        if (std::isnan(Ms("load", "flat")))
            continue;
        Out << Lines << ' ' << Ms("floor", "flat") << ' ' << Ms("load", "flat") << ' ';
        const double Balanced = Ms("load", "balanced");
        // Both balanced columns are filled even when there is nothing to show, so the paint time
        // stays in the sixth column. The floor is dropped along with the load, as it has nothing
        // to be compared with.
        if (std::isnan(Balanced))
            Out << "NaN NaN ";
        else
            Out << Ms("floor", "balanced") << ' ' << Balanced << ' ';
        const double Paint = Ms("paint", "flat");
        if (std::isnan(Paint))
            Out << "NaN\n";
        else
            Out << Paint << '\n';
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin as it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes the options it knows out of argc and argv, and the benchmark library then reads
    // what is left. The application must exist before any benchmark creates a window.
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Registration has to be finished before RunSpecifiedBenchmarks, which runs what is registered
    // by then and matches the command line's filter.
    RegisterFaultBenchmarks();
    RegisterLoadBenchmarks();
    RegisterViewBenchmarks();
    RegisterRowBenchmarks();
    RegisterFindBenchmarks();
    TCollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    // The results belong to Reporter, a local of main, so the table and the plot data can still
    // read them after the library has shut down.
    PrintTable(Reporter.Results);
    WriteScaling(Reporter.Results, "scaling.dat");
    return 0;
}
