// The shown tree: first paint, ticking a big subtree and a leaf, clearing.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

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

// Resident memory that showing the loaded window adds (its first layout and paint), per node.
void ShowMemory(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    TStopwatch Watch(State);
    for (auto _ : State) {
        auto Form = LoadedForm(Shape, Lines);
        QApplication::processEvents();
        const std::int64_t Before = ResidentBytes();
        Watch.Start();
        Form->show();
        Form->vst1->viewport()->repaint();
        QApplication::processEvents();
        Watch.Stop();
        State.counters["B/node"] = double(ResidentBytes() - Before) / double(Form->vst1->TotalCount());
    }
}

// Expanding every node of a shown tree and painting the result; then, untimed or timed,
// collapsing it all again. New memory per node is what the expansion left resident.
void ExpandAll(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines, bool TimeCollapse)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Form->show();
    QApplication::processEvents();
    TStopwatch Watch(State);
    for (auto _ : State) {
        const std::int64_t Before = ResidentBytes();
        if (!TimeCollapse)
            Watch.Start();
        Tree.FullExpand();
        Tree.viewport()->repaint();
        if (!TimeCollapse)
            Watch.Stop();
        State.counters["new B/node"] = double(ResidentBytes() - Before) / double(Tree.TotalCount());
        State.counters["rows"] = double(Tree.VisibleCount());
        if (TimeCollapse)
            Watch.Start();
        Tree.FullCollapse();
        Tree.viewport()->repaint();
        if (TimeCollapse)
            Watch.Stop();
    }
}

// A chain built with AddChild: expanding it fully, going to its deepest node and painting it there.
void ChainToTheEnd(benchmark::State& State, std::int64_t Levels)
{
    TForm1 Form;
    Form.vst1->TreeOptions.MiscOptions += toCheckSupport;
    TVirtualStringTree& Tree = *Form.vst1;
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (std::int64_t Level = 0; Level < Levels; ++Level)
        Node = Tree.AddChild(Node);
    Tree.EndUpdate();
    Form.show();
    QApplication::processEvents();
    TStopwatch Watch(State);
    for (auto _ : State) {
        Tree.SetFocusedNode(Tree.GetFirst());
        Watch.Start();
        Tree.FullExpand();
        Tree.SetFocusedNode(Tree.GetLastVisible());
        Tree.viewport()->repaint();
        Watch.Stop();
        if (Tree.FocusedNode() != Node)
            State.SkipWithError("End did not reach the deepest node");
        Tree.FullCollapse();
    }
}

// Qt rasterizes a glyph the first time it draws it at each sub-pixel place, and the tree makes
// an image of a colour glyph the first time it shows one. The captions draw from some 22k
// characters, so pages timed without this would mostly time first drawings, which a session
// pays once per glyph and place: every character is drawn first, in the fonts the rows use, at
// each 64th of a pixel (the steps glyphs are placed in), and shown once in the tree's rows.
void DrawEveryCharacter(TVirtualStringTree& Tree)
{
    const QString Characters = CaptionCharacters();
    std::vector<QString> Lines;
    for (qsizetype From = 0; From < Characters.size();) {
        qsizetype To = std::min(From + 32, Characters.size());
        if (To < Characters.size() && Characters[To].isLowSurrogate())
            ++To;  // a pair stays whole
        Lines.push_back(Characters.sliced(From, To - From));
        From = To;
    }
    QImage Image(Tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter Painter(&Image);
    for (const QString& Line : Lines) {
        QTextLayout Layout(Line, Tree.font(), Tree.viewport());  // the fonts the tree's rows use
        Layout.beginLayout();
        Layout.createLine();
        Layout.endLayout();
        for (int Step = 0; Step < 64; ++Step)  // glyph positions are in 64ths of a pixel
            Layout.draw(&Painter, QPointF(Step / 64.0, 0));
    }
    Painter.end();

    const auto Captions = Tree.OnGetText;
    Tree.OnGetText = [&](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType, QString& Text) {
        Text = Lines[Tree.RowOf(Node) % Lines.size()];
    };
    QScrollBar* Bar = Tree.verticalScrollBar();
    for (std::size_t Row = 0; Row < Lines.size(); Row += std::size_t(Bar->pageStep())) {
        Bar->setValue(int(Row));
        Tree.viewport()->repaint();
    }
    Tree.OnGetText = Captions;
}

// Scrolling a fully expanded tree by one page (the scroll and the repaint).
void ScrollPage(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Form->show();
    Tree.FullExpand();
    QApplication::processEvents();
    DrawEveryCharacter(Tree);
    QScrollBar* Bar = Tree.verticalScrollBar();
    Bar->setValue(Bar->maximum() / 2);
    TStopwatch Watch(State);
    for (auto _ : State) {
        Watch.Start();
        Bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        Tree.viewport()->repaint();
        Watch.Stop();
        if (Bar->value() == Bar->maximum())
            Bar->setValue(Bar->maximum() / 2);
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

// Asking for the text of a 1M-node subtree's copy, as another program (a clipboard manager,
// right after every copy) does: the UTF-8 bytes it is handed, made on the window's thread.
void CopyText(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    auto Form = LoadedForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Tree.SetFocusedNode(Tree.GetFirst());
    if (!Tree.CopyToClipboard())
        State.SkipWithError("the copy failed");
    TStopwatch Watch(State);
    for (auto _ : State) {
        Watch.Start();
        const QByteArray Text = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
        Watch.Stop();
        State.counters["MB"] = double(Text.size()) / 1e6;
    }
}

// Asking for the text of a chain's copy, as another program's paste does: the text grows with
// the square of the depth. Timed: the request; counted: the text's length (made or not) and
// the most memory resident during the request beyond what was before it.
void ChainText(benchmark::State& State, std::int64_t Levels)
{
    TForm1 Form;
    TVirtualStringTree& Tree = *Form.vst1;
    Tree.BeginUpdate();
    PVirtualNode Node = nullptr;
    for (std::int64_t Level = 0; Level < Levels; ++Level) {
        Node = Tree.AddChild(Node);
        Form.vst1NewText(&Tree, Node, -1, QStringLiteral("x"));
    }
    Tree.EndUpdate();
    const TShowNoticeHandler Previous = SetShowNoticeHandler([](const QString&) {});
    Tree.SetFocusedNode(Tree.GetFirst());
    if (!Tree.CopyToClipboard())
        State.SkipWithError("the copy failed");
    const auto* Data = dynamic_cast<const TNodeMimeData*>(QGuiApplication::clipboard()->mimeData());
    TStopwatch Watch(State);
    for (auto _ : State) {
        ResetPeakResident();
        const std::int64_t Before = PeakResidentBytes();
        Watch.Start();
        const QString Text = QGuiApplication::clipboard()->mimeData()->text();
        Watch.Stop();
        State.counters["peak MB"] = double(PeakResidentBytes() - Before) / 1e6;
        State.counters["made M units"] = double(Text.size()) / 1e6;
    }
    State.counters["text M units"] = Data ? double(Data->TextLength()) / 1e6 : NAN;
    SetShowNoticeHandler(Previous);
}

// Ten thousand lines of text dropped above the first of a million top-level rows, as a drag
// from another program drops them: every one lands before the same row.
void DropBefore(benchmark::State& State, TOutlineShape Shape, std::int64_t Lines)
{
    TStreamedNodes Dropped;
    for (int Line = 0; Line < 10'000; ++Line)
        Dropped.push_back({0, false, ctNone, csUncheckedNormal, QStringLiteral("dropped %1").arg(Line)});
    TStopwatch Watch(State);
    for (auto _ : State) {
        auto Form = LoadedForm(Shape, Lines);
        TVirtualStringTree& Tree = *Form->vst1;
        Form->show();
        QApplication::processEvents();
        const PVirtualNode First = Tree.GetFirst();
        Watch.Start();
        const bool Inserted = Tree.InsertStreamedNodes(Dropped, nullptr, First);
        Watch.Stop();
        if (!Inserted || First->Index != Dropped.size())
            State.SkipWithError("the lines did not land above the first row");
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
    // First paint against rows, for the plot: it should not grow with them.
    for (const std::int64_t Lines : {1'000, 10'000, 100'000, 1'000'000})
        Register("paint/flat/" + std::to_string(Lines), 5, benchmark::kMillisecond, FirstPaint, S::Flat, Lines);
    Register("show_memory/flat/1000000", 3, benchmark::kMillisecond, ShowMemory, S::Flat, 1'000'000);
    if (HugeRuns()) {
        Register("paint/flat/16000000", 2, benchmark::kMillisecond, FirstPaint, S::Flat, 16'000'000);
        Register("show_memory/flat/16000000", 1, benchmark::kMillisecond, ShowMemory, S::Flat, 16'000'000);
    }
    Register("expand_all/balanced/1000000", 5, benchmark::kMillisecond, ExpandAll, S::Balanced, 1'000'000, false);
    Register("collapse_all/balanced/1000000", 5, benchmark::kMillisecond, ExpandAll, S::Balanced, 1'000'000, true);
    Register("chain_end/chain/1000000", 5, benchmark::kMillisecond, ChainToTheEnd, 1'000'000);
    // Every character the captions use is drawn before the pages are timed (DrawEveryCharacter);
    // the figure is the best page, and the mean is in the run's output.
    Register("scroll_page/balanced/1000000", 2000, benchmark::kMicrosecond, ScrollPage, S::Balanced, 1'000'000);
    Register("tick/rooted/1000000", 10, benchmark::kMillisecond, Tick, S::Rooted, 1'000'000, TTick::Top);
    Register("untick/rooted/1000000", 10, benchmark::kMillisecond, Tick, S::Rooted, 1'000'000, TTick::Untick);
    Register("tick_leaf/rooted/1000000", 0, benchmark::kMicrosecond, Tick, S::Rooted, 1'000'000, TTick::Leaf);
    Register("tick/deep/20000", 10, benchmark::kMillisecond, Tick, S::Deep, 20'000, TTick::Top);
    Register("tick_leaf/deep/20000", 0, benchmark::kMicrosecond, Tick, S::Deep, 20'000, TTick::Leaf);
    Register("copy/rooted/1000000", 5, benchmark::kMillisecond, CopyPaste, S::Rooted, 1'000'000, false);
    Register("paste/rooted/1000000", 5, benchmark::kMillisecond, CopyPaste, S::Rooted, 1'000'000, true);
    Register("copy_text/rooted/1000000", 5, benchmark::kMillisecond, CopyText, S::Rooted, 1'000'000);
    Register("drop_before/flat/1000000", 3, benchmark::kMillisecond, DropBefore, S::Flat, 1'000'000);
    Register("chain_text/chain/10000", 5, benchmark::kMillisecond, ChainText, 10'000);
    Register("chain_text/chain/100000", 5, benchmark::kMillisecond, ChainText, 100'000);
    Register("clear/flat/1000000", 5, benchmark::kMillisecond, Clear, S::Flat, 1'000'000);
    Register("clear/balanced/1000000", 5, benchmark::kMillisecond, Clear, S::Balanced, 1'000'000);
}
