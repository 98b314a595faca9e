// The shown tree: first paint, ticking a big subtree and a leaf, clearing.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {



// From show() to the window's first paint having happened (the view lays out and draws).
void FirstPaint(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    TStopwatch Watch(State);
    for (auto _ : State) {
        auto Form = LoadedForm(Shape, Lines);
        QApplication::processEvents();
        Watch.Start();
        Form->show();
        Form->vst1->viewport()->repaint();  // synchronous: the offscreen platform has no vsync to wait for
        QApplication::processEvents();
        Watch.Stop();
    }
}

// The first of the deepest nodes: a leaf whose tick climbs the longest way up.
PVirtualNode DeepestNode(TVirtualStringTree& Tree)
{
    PVirtualNode Deepest = Tree.GetFirst();
    for (PVirtualNode Node = Tree.GetFirst(); Node; Node = Tree.GetNext(Node))
        if (Node->Level > Deepest->Level)
            Deepest = Node;
    return Deepest;
}

enum class TTick { Top, Untick, Leaf };

// Ticking (or unticking) a node in a shown window whose top node is expanded, so the view
// gets its signals; the opposite change between iterations is not timed.
void Tick(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines, TTick What)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Form->show();
    Tree.SetExpanded(Tree.GetFirst(), true);
    QApplication::processEvents();
    const PVirtualNode Node = What == TTick::Leaf ? DeepestNode(Tree) : Tree.GetFirst();
    const TCheckState Timed = What == TTick::Untick ? csUncheckedNormal : csCheckedNormal;
    const TCheckState Other = What == TTick::Untick ? csCheckedNormal : csUncheckedNormal;
    TStopwatch Watch(State);
    for (auto _ : State) {
        Tree.SetCheckState(Node, Other);
        Watch.Start();
        Tree.SetCheckState(Node, Timed);
        Watch.Stop();
    }
    State.counters["depth"] = Tree.GetNodeLevel(Node);
    QApplication::processEvents();
}

// Clear of a loaded tree in a shown window (store and the view's reaction).
void Clear(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    TStopwatch Watch(State);
    for (auto _ : State) {
        auto Form = LoadedForm(Shape, Lines);
        Form->show();
        QApplication::processEvents();
        Watch.Start();
        Form->vst1->Clear();
        Watch.Stop();
    }
}

// Copying the top node of a 1M-node subtree to the clipboard (node stream and text), and pasting
// it back as a new top-level subtree; the paste is removed again between tries, untimed.
void CopyPaste(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines, bool TimePaste)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Form->show();
    QApplication::processEvents();
    const PVirtualNode Top = Tree.GetFirst();
    TStopwatch Watch(State);
    for (auto _ : State) {
        Tree.SetFocusedNode(Top);
        if (!TimePaste)
            Watch.Start();
        Tree.CopyToClipboard();
        if (!TimePaste)
            Watch.Stop();
        Tree.SetFocusedNode(nullptr);  // paste at the top level
        if (TimePaste)
            Watch.Start();
        const bool Pasted = Tree.PasteFromClipboard();
        if (TimePaste)
            Watch.Stop();
        PVirtualNode Copy = Top;
        while (Tree.GetNextSibling(Copy))
            Copy = Tree.GetNextSibling(Copy);
        if (!Pasted || Copy == Top) {
            State.SkipWithError("the paste did not arrive");
            break;
        }
        State.counters["nodes"] = double(Tree.TotalCount());
        Tree.DeleteNode(Copy);
    }
}

template <typename... Args>
void Register(const std::string& Name, int Iterations, benchmark::TimeUnit Unit, Args&&... Arguments)
{
    auto* B = benchmark::RegisterBenchmark(Name.c_str(), std::forward<Args>(Arguments)...);
    B->UseManualTime()->Unit(Unit);
    if (Iterations)
        B->Iterations(Iterations);
}

}  // namespace

void RegisterViewBenchmarks()
{
    using S = TOutlineShape;
    Register("paint/flat/1000000", 5, benchmark::kMillisecond, FirstPaint, S::Flat, 1'000'000);
    Register("tick/rooted/1000000", 10, benchmark::kMillisecond, Tick, S::Rooted, 1'000'000, TTick::Top);
    Register("untick/rooted/1000000", 10, benchmark::kMillisecond, Tick, S::Rooted, 1'000'000, TTick::Untick);
    Register("tick_leaf/rooted/1000000", 0, benchmark::kMicrosecond, Tick, S::Rooted, 1'000'000, TTick::Leaf);
    Register("tick/deep/20000", 10, benchmark::kMillisecond, Tick, S::Deep, 20'000, TTick::Top);
    Register("tick_leaf/deep/20000", 0, benchmark::kMicrosecond, Tick, S::Deep, 20'000, TTick::Leaf);
    Register("copy/rooted/1000000", 5, benchmark::kMillisecond, CopyPaste, S::Rooted, 1'000'000, false);
    Register("paste/rooted/1000000", 5, benchmark::kMillisecond, CopyPaste, S::Rooted, 1'000'000, true);
    Register("clear/flat/1000000", 5, benchmark::kMillisecond, Clear, S::Flat, 1'000'000);
    Register("clear/balanced/1000000", 5, benchmark::kMillisecond, Clear, S::Balanced, 1'000'000);
}
