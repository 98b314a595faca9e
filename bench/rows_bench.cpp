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

// A shown flat tree whose rows show the flat 1k outline's captions (a row the caption of the
// row at its place modulo a thousand), jumped around by its vertical scroll bar. Every page is
// drawn as a new one: the tree forgets the captions it has shaped (a change of font and back)
// before each jump, after a few hundred jumps that let Qt rasterize the glyphs.
class TJumper {
public:
    explicit TJumper(std::int64_t Lines)
        : FForm(ShownForm(TRowsShape::Flat, Lines)), FTree(*FForm->vst1), FBar(FTree.verticalScrollBar()),
          FFont(FTree.font()), FOther(FFont)
    {
        const std::vector<QString>& Captions = ThousandCaptions();
        FTree.OnGetText = [&Captions](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType, QString& Text) {
            Text = Captions[Node->Index % Captions.size()];  // a flat list: the index is the row
        };
        if (FFont.pixelSize() > 0)
            FOther.setPixelSize(FFont.pixelSize() + 1);
        else
            FOther.setPointSizeF(FFont.pointSizeF() + 1);
        std::mt19937 Random(1);
        for (int i = 0; i < 300; ++i) {
            FBar->setValue(int(Random() % std::uint32_t(Places())));
            FTree.viewport()->repaint();
        }
    }
    // What is wrong with the setup, or nullptr.
    const char* Fault() const { return FOther == FFont ? "no other font to forget the shaped captions with" : nullptr; }
    // First rows of whole pages within a thousand, and thousands in the tree.
    int Places() const { return Period - FBar->pageStep() + 1; }
    int Periods() const { return (FBar->maximum() - (Places() - 1)) / Period + 1; }
    void Forget()
    {
        FTree.setFont(FOther);
        FTree.setFont(FFont);
    }
    // The jump; whether the scroll bar took the row.
    bool Jump(int Place, int InPeriod)
    {
        const int Value = InPeriod * Period + Place;
        FBar->setValue(Value);
        FTree.viewport()->repaint();
        return FBar->value() == Value;
    }

    static constexpr int Period = 1000;

private:
    std::unique_ptr<TForm1> FForm;
    TVirtualStringTree& FTree;
    QScrollBar* FBar;
    const QFont FFont;
    QFont FOther;
};

// A scroll-bar jump to a random row and the page painted there.
void JumpAndPaint(benchmark::State& State, std::int64_t Lines)
{
    TJumper Jumper(Lines);
    if (const char* Fault = Jumper.Fault()) {
        State.SkipWithError(Fault);
        return;
    }
    std::mt19937 PlaceRandom(2), PeriodRandom(3);
    TStopwatch Watch(State);
    for (auto _ : State) {
        Jumper.Forget();
        const int Place = int(PlaceRandom() % std::uint32_t(Jumper.Places()));
        const int InPeriod = int(PeriodRandom() % std::uint32_t(Jumper.Periods()));
        Watch.Start();
        const bool Took = Jumper.Jump(Place, InPeriod);
        Watch.Stop();
        if (!Took) {
            State.SkipWithError("the scroll bar did not take the row asked for");
            break;
        }
    }
}

// The same jumps on a big tree and on the 1k one, taken in turn so that both meet the machine
// in the same state (on a shared machine the best of a thousand tries moves by a third from
// one minute to the next), to the same places within a thousand rows: both paint the same
// pages, so the two compare rows, not text. The big tree's times are the benchmark's; the
// small one's are the "1k " counters.
void JumpAgainstThousand(benchmark::State& State, std::int64_t Lines)
{
    TJumper Big(Lines), Small(TJumper::Period);
    if (const char* Fault = Big.Fault() ? Big.Fault() : Small.Fault()) {
        State.SkipWithError(Fault);
        return;
    }
    std::mt19937 PlaceRandom(2), PeriodRandom(3);
    TStopwatch BigWatch(State), SmallWatch(State, "1k ");
    bool SmallFirst = true;
    for (auto _ : State) {
        Big.Forget();
        Small.Forget();
        const int Place = int(PlaceRandom() % std::uint32_t(Small.Places()));
        const int InPeriod = int(PeriodRandom() % std::uint32_t(Big.Periods()));
        bool Took = true;
        for (int Turn = 0; Turn < 2; ++Turn) {
            const bool IsSmall = (Turn == 0) == SmallFirst;
            TStopwatch& Watch = IsSmall ? SmallWatch : BigWatch;
            Watch.Start();
            Took = (IsSmall ? Small.Jump(Place, 0) : Big.Jump(Place, InPeriod)) && Took;
            Watch.Stop();
        }
        SmallFirst = !SmallFirst;
        if (!Took) {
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
        Register("jump/flat/16000000", 1000, benchmark::kMicrosecond, JumpAgainstThousand, 16'000'000);
}
