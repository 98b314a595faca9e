// Rows at every shape: random row -> node and node -> row, a scroll-bar jump to a random row
// with its paint, and what the row index holds meanwhile.
#include "bench_benchmarks.h"
#include "bench_support.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

enum class TRowsShape { Flat, Balanced, Chain };

// A shown main window whose tree shows every node: a loaded flat list, a loaded balanced tree
// fully expanded, or a chain built with AddChild and fully expanded.
std::unique_ptr<TForm1> ShownForm(TRowsShape Shape, std::int64_t Lines)
{
    std::unique_ptr<TForm1> Form;
    if (Shape == TRowsShape::Chain) {
        Form = std::make_unique<TForm1>();
        TVirtualStringTree& Tree = *Form->vst1;
        Tree.BeginUpdate();
        PVirtualNode Node = nullptr;
        for (std::int64_t Level = 0; Level < Lines; ++Level)
            Node = Tree.AddChild(Node);
        Tree.EndUpdate();
    } else {
        Form = LoadedForm(Shape == TRowsShape::Flat ? TOutlineShape::Flat : TOutlineShape::Balanced, Lines);
    }
    if (Shape != TRowsShape::Flat)
        Form->vst1->FullExpand();
    Form->show();
    QApplication::processEvents();
    return Form;
}

double MicrosecondsEach(std::chrono::steady_clock::duration Time, std::size_t Count)
{
    return std::chrono::duration<double, std::micro>(Time).count() / double(Count);
}

// A batch of random rows looked up through the tree, then each found node's row; the fastest
// batch's time per lookup. The rows found must lead back to the rows asked for.
void Lookup(benchmark::State& State, TRowsShape Shape, std::int64_t Lines)
{
    auto Form = ShownForm(Shape, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    const std::uint32_t Rows = Tree.VisibleCount();
    std::mt19937 Random(1);
    std::vector<std::uint32_t> Asked(10'000);
    std::vector<PVirtualNode> Found(Asked.size());
    std::vector<std::uint32_t> Answered(Asked.size());
    double BestRowToNode = 1e300, BestNodeToRow = 1e300;
    TStopwatch Watch(State);
    for (auto _ : State) {
        for (std::uint32_t& Row : Asked)
            Row = std::uint32_t(Random() % Rows);
        Watch.Start();
        const auto Start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < Asked.size(); ++i)
            Found[i] = Tree.NodeAtRow(Asked[i]);
        const auto Middle = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < Asked.size(); ++i)
            Answered[i] = Tree.RowOf(Found[i]);
        const auto End = std::chrono::steady_clock::now();
        Watch.Stop();
        if (Answered != Asked) {
            State.SkipWithError("a row looked up did not lead back to itself");
            break;
        }
        BestRowToNode = std::min(BestRowToNode, MicrosecondsEach(Middle - Start, Asked.size()));
        BestNodeToRow = std::min(BestNodeToRow, MicrosecondsEach(End - Middle, Asked.size()));
    }
    State.counters["row→node µs"] = BestRowToNode;
    State.counters["node→row µs"] = BestNodeToRow;
    State.counters["index B/node"] = double(Tree.Store().RowIndex().MemoryBytes()) / double(Tree.TotalCount());
    State.counters["runs"] = double(Tree.Store().RowIndex().RunCount());
}

// The captions of the flat 1k outline, in order.
const std::vector<QString>& ThousandCaptions()
{
    static const std::vector<QString> Captions = [] {
        auto Form = LoadedForm(TOutlineShape::Flat, 1'000);
        std::vector<QString> Texts;
        for (PVirtualNode Node = Form->vst1->GetFirst(); Node; Node = Form->vst1->GetNext(Node))
            Texts.push_back(Form->vst1->Text(Node));
        return Texts;
    }();
    return Captions;
}

// The vertical scroll bar set to a random row, and the page painted there. Rows are what is
// compared, so both sizes paint the same pages: a row shows the caption of the flat 1k
// outline's row at its place modulo a thousand, and both jump to the same places within a
// thousand rows (the bigger tree to a random thousand among its sixteen thousand). Every page is
// drawn as a new one: the tree forgets the captions it has shaped (a change of font and back)
// before each jump, after a few hundred jumps that let Qt rasterize the glyphs.
void JumpAndPaint(benchmark::State& State, std::int64_t Lines)
{
    const std::vector<QString>& Captions = ThousandCaptions();
    const int Period = int(Captions.size());
    auto Form = ShownForm(TRowsShape::Flat, Lines);
    TVirtualStringTree& Tree = *Form->vst1;
    Tree.OnGetText = [&Captions](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType, QString& Text) {
        Text = Captions[Node->Index % Captions.size()];  // a flat list: the index is the row
    };
    QScrollBar* Bar = Tree.verticalScrollBar();
    const int Places = Period - Bar->pageStep() + 1;  // first rows of whole pages within a period
    const int Periods = (Bar->maximum() - (Places - 1)) / Period + 1;
    std::mt19937 PlaceRandom(2), PeriodRandom(3);
    const auto RandomValue = [&] {
        const int Place = int(PlaceRandom() % std::uint32_t(Places));
        return int(PeriodRandom() % std::uint32_t(Periods)) * Period + Place;
    };
    const QFont Font = Tree.font();
    QFont Other = Font;
    if (Font.pixelSize() > 0)
        Other.setPixelSize(Font.pixelSize() + 1);
    else
        Other.setPointSizeF(Font.pointSizeF() + 1);
    if (Other == Font) {
        State.SkipWithError("no other font to forget the shaped captions with");
        return;
    }
    for (int i = 0; i < 300; ++i) {
        Bar->setValue(RandomValue());
        Tree.viewport()->repaint();
    }
    TStopwatch Watch(State);
    for (auto _ : State) {
        Tree.setFont(Other);
        Tree.setFont(Font);
        const int Value = RandomValue();
        Watch.Start();
        Bar->setValue(Value);
        Tree.viewport()->repaint();
        Watch.Stop();
        if (Bar->value() != Value) {
            State.SkipWithError("the scroll bar did not take the row asked for");
            break;
        }
    }
}

template <typename... Args>
void Register(const std::string& Name, int Iterations, benchmark::TimeUnit Unit, Args&&... Arguments)
{
    auto* B = benchmark::RegisterBenchmark(Name.c_str(), std::forward<Args>(Arguments)...);
    B->UseManualTime()->Unit(Unit)->Iterations(Iterations);
}

}  // namespace

void RegisterRowBenchmarks()
{
    using S = TRowsShape;
    if (HugeRuns())
        Register("lookup/flat/16000000", 5, benchmark::kMillisecond, Lookup, S::Flat, 16'000'000);
    Register("lookup/balanced/1000000", 5, benchmark::kMillisecond, Lookup, S::Balanced, 1'000'000);
    Register("lookup/chain/1000000", 5, benchmark::kMillisecond, Lookup, S::Chain, 1'000'000);
    Register("lookup/flat/1000", 5, benchmark::kMillisecond, Lookup, S::Flat, 1'000);
    Register("jump/flat/1000", 1000, benchmark::kMicrosecond, JumpAndPaint, 1'000);
    if (HugeRuns())
        Register("jump/flat/16000000", 1000, benchmark::kMicrosecond, JumpAndPaint, 16'000'000);
}
