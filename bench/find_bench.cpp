// Find on big trees, as a user drives it through the bar, its slices run by the event loop:
// the seek to the last line, the full count with the longest wait an event had meanwhile (in
// wall time, and in this thread's CPU time, which other work on the machine does not stretch),
// the same count as the first after a change of the tree, the memory it took, and type-ahead
// to the last row.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include "platform/tree/find/find_bar.h"
#include "platform/tree/find/tree_find.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using TClock = std::chrono::steady_clock;

// Runs the event loop until Done.
template <typename TDone>
void RunUntil(TDone Done)
{
    while (!Done())
        QApplication::processEvents(QEventLoop::AllEvents);
}

double ThreadCpuMs()
{
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) * 1e3 + double(Now.tv_nsec) * 1e-6;
}

PVirtualNode LastNode(TVirtualStringTree& Tree)
{
    PVirtualNode Node = Tree.GetFirst(), Last = nullptr;
    for (; Node; Node = Tree.GetNext(Node))
        Last = Node;
    return Last;
}

// The timed steps, each in every iteration. The benchmark's own time is the count's.
void FindSteps(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines, bool TypeAhead)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Form->show();
    QApplication::processEvents();
    TTreeFind& Find = Tree.Finder();
    const PVirtualNode Last = LastNode(Tree);
    const QString LastCaption = Tree.Text(Last);
    const double Nodes = double(Tree.TotalCount());

    TStopwatch Count(State), Seek(State, "seek "), Typed(State, "type-ahead "), FirstCount(State, "first count ");
    double WorstGapMs = 0, WorstGapCpuMs = 0, PeakPerNode = 0, ClosedPerNode = 0;
    for (auto _ : State) {
        // The last line, from the first.
        Tree.SetFocusedNode(Tree.GetFirst());
        Find.Open();
        QLineEdit& Field = *Find.Bar()->Field();
        Seek.Start();
        Field.setText(LastCaption);
        RunUntil([&] { return Find.Current() == Last; });
        Seek.Stop();
        if (Tree.FocusedNode() != Last) {
            State.SkipWithError("the seek did not focus the last line");
            break;
        }

        // The whole count of a common pair of letters, found near the first line, while a
        // timer stands for the user's events and notes the longest wait between them.
        Tree.SetFocusedNode(Tree.GetFirst());
        Find.Bar()->close();
        Find.Open();
        TClock::time_point LastTick = TClock::now();
        double LastCpu = ThreadCpuMs();
        double Worst = 0, WorstCpu = 0;
        QTimer Probe;
        Probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Probe, &QTimer::timeout, [&] {
            const TClock::time_point Now = TClock::now();
            const double Cpu = ThreadCpuMs();
            Worst = std::max(Worst, std::chrono::duration<double, std::milli>(Now - LastTick).count());
            WorstCpu = std::max(WorstCpu, Cpu - LastCpu);
            LastTick = Now;
            LastCpu = Cpu;
        });
        Count.Start();
        Field.setText(QStringLiteral("ab"));
        Probe.start(1);
        LastTick = TClock::now();
        LastCpu = ThreadCpuMs();
        RunUntil([&] { return Find.Search().Count().Complete; });
        Count.Stop();
        Probe.stop();
        WorstGapMs = std::max(WorstGapMs, Worst);
        WorstGapCpuMs = std::max(WorstGapCpuMs, WorstCpu);

        // The same count as the first after a change of the tree: the search has forgotten
        // that the nodes lie in the pool in pre-order, and follows the links (and notes it).
        Field.clear();
        Find.TreeChanged();
        FirstCount.Start();
        Field.setText(QStringLiteral("ab"));
        RunUntil([&] { return Find.Search().Count().Complete; });
        FirstCount.Stop();

        // The same count again, untimed, for the memory it takes: from its first match on,
        // so the rows its ancestors' opening adds are not counted as the search's.
        Field.clear();
        Field.setText(QStringLiteral("ab"));
        RunUntil([&] { return Find.Current() != nullptr; });
        const std::int64_t Before = ResidentBytes();
        ResetPeakResident();
        RunUntil([&] { return Find.Search().Count().Complete; });
        PeakPerNode = std::max(PeakPerNode, double(PeakResidentBytes() - Before) / Nodes);
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&Field, &Esc);
        QApplication::processEvents();
        ClosedPerNode = std::max(ClosedPerNode, double(ResidentBytes() - Before) / Nodes);

        if (TypeAhead) {
            // Typed at a person's pace as far as the keys' timestamps say, delivered at once.
            Tree.SetFocusedNode(Tree.GetFirst());
            Typed.Start();
            unsigned long Stamp = 1000;
            for (const QChar C : LastCaption) {
                QKeyEvent Key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(C));
                Key.setTimestamp(Stamp += 100);
                QApplication::sendEvent(&Tree, &Key);
            }
            Typed.Stop();
            if (Tree.FocusedNode() != Last) {
                State.SkipWithError("type-ahead did not reach the last line");
                break;
            }
        }
    }
    State.counters["worst gap ms"] = WorstGapMs;
    State.counters["worst gap cpu ms"] = WorstGapCpuMs;
    State.counters["peak B/node"] = PeakPerNode;
    State.counters["closed B/node"] = ClosedPerNode;
}

void Register(const std::string& Name, int Iterations, TOutlineShape Shape, std::int64_t Lines, bool TypeAhead)
{
    auto* B = benchmark::RegisterBenchmark(Name.c_str(), FindSteps, Shape, Lines, TypeAhead);
    B->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Iterations);
}

}  // namespace

void RegisterFindBenchmarks()
{
    Register("find/balanced/1000000", 3, TOutlineShape::Balanced, 1'000'000, false);
    Register("find/flat/1000000", 3, TOutlineShape::Flat, 1'000'000, true);
    if (HugeRuns())
        Register("find/flat/16000000", 2, TOutlineShape::Flat, 16'000'000, true);
}
