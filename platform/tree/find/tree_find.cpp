// TTreeFind: the bar's requests become searches; each slice's result becomes a focused row and
// a count.
#include "platform/tree/find/tree_find.h"

#include "platform/user_command.h"

#include <QLocale>
#include <QScopedValueRollback>
#include <QWidget>

namespace {

// A slice's length: well inside the 50 ms within which a key or a paint must be answered.
constexpr int SliceMs = 8;
// Nodes between looks at the clock.
constexpr std::size_t NodesPerCheck = 4096;
// A running count is shown this often: readers are told of each change, and a faster flow
// would drown them.
constexpr int ReportMs = 250;
// A search that fails (memory running out while a match's ancestors open) stops there.
constexpr char Finding[] = "Cannot find";

}  // namespace

TTreeFind::TTreeFind(TTreeFindHost& Host)
    : FHost(Host), FSearch(Host.Nodes(), Host)
{
    FSlices.setSingleShot(true);
    FSlices.setInterval(0);
    connect(&FSlices, &QTimer::timeout, this, &TTreeFind::Work);
}

TTreeFind::~TTreeFind() = default;

void TTreeFind::Open()
{
    if (!FBar) {
        QWidget& View = FHost.View();
        FBar = new TFindBar(View.parentWidget() ? View.parentWidget() : &View);
        connect(FBar, &TFindBar::QueryChanged, this, &TTreeFind::QueryChanged);
        connect(FBar, &TFindBar::NextAsked, this, [this] { Next(); });
        connect(FBar, &TFindBar::PreviousAsked, this, [this] { Previous(); });
        connect(FBar, &TFindBar::Closed, this, &TTreeFind::Closed);
    }
    const bool WasOpen = FBar->isVisible();
    FBar->Open();
    Place();
    if (!WasOpen) {
        FOrigin = FHost.Focus();
        QueryChanged();
    }
}

bool TTreeFind::IsOpen() const { return FBar && FBar->isVisible(); }

void TTreeFind::Place()
{
    if (!IsOpen())
        return;
    const QRect Strip = FHost.KeepBelowRows(FBar->sizeHint().height());
    FBar->setGeometry(QRect(FHost.View().mapTo(FBar->parentWidget(), Strip.topLeft()), Strip.size()));
    FBar->raise();
}

void TTreeFind::QueryChanged()
{
    RunUserCommand(Finding, [this] {
        FSearch.Start(FBar->Query(), FOrigin);
        FShown = nullptr;
        FHost.RepaintRows();
        Schedule();
        Report(true);
    });
}

bool TTreeFind::Next() { return Step(&TTreeSearch::Next); }

bool TTreeFind::Previous() { return Step(&TTreeSearch::Previous); }

// From the focus: the current match, or where the user went since.
bool TTreeFind::Step(void (TTreeSearch::*Seek)(PVirtualNode From))
{
    if (FSearch.Match().IsEmpty())
        return false;
    RunUserCommand(Finding, [&] {
        (FSearch.*Seek)(FHost.Focus());
        // The step's match is shown even when it is the one shown last (the only match, or
        // the next one from where the user went since): focused, opened to and in view.
        FShown = nullptr;
        Schedule();
    });
    return true;
}

void TTreeFind::Closed()
{
    FHost.KeepBelowRows(0);
    FHost.View().setFocus(Qt::OtherFocusReason);
    FHost.RepaintRows();
}

const TCaptionMatch* TTreeFind::Marked() const
{
    return IsOpen() && !FSearch.Match().IsEmpty() ? &FSearch.Match() : nullptr;
}

void TTreeFind::ForgetNodesUnder(const TVirtualNode* Top)
{
    FSearch.ForgetNodesUnder(Top);
    for (PVirtualNode* Kept : {&FOrigin, &FShown})
        if (FHost.Nodes().Contains(Top, *Kept))
            *Kept = nullptr;
}

void TTreeFind::TreeChanged()
{
    if (FRevealing)
        return;
    FSearch.TreeChanged();  // without a search too: it forgets where the nodes lie
    Schedule();
}

void TTreeFind::Schedule()
{
    if (FSearch.Busy() && !FSlices.isActive())
        FSlices.start();
}

void TTreeFind::Work()
{
    RunUserCommand(Finding, [this] { RunSlice(); });
}

void TTreeFind::RunSlice()
{
    QElapsedTimer Slice;
    Slice.start();
    bool More = true;
    // With the bar closed only a seek (F3) is worth the time.
    while (More && (IsOpen() || FSearch.Seeking()) && Slice.elapsed() < SliceMs)
        More = FSearch.Run(NodesPerCheck);
    if (const PVirtualNode Found = FSearch.Current(); Found && Found != FShown) {
        {
            // Opening its ancestors may run out of memory: later changes of the tree still
            // count as changes, and the next step to this match tries again.
            const QScopedValueRollback Revealing(FRevealing, true);
            FHost.Reveal(Found);
        }
        FShown = Found;
        FHost.RepaintRows();
    }
    Report(!More);
    if (More && (IsOpen() || FSearch.Seeking()))
        FSlices.start();
}

void TTreeFind::Report(bool Now)
{
    if (!IsOpen())
        return;
    if (!Now && FSinceReport.isValid() && FSinceReport.elapsed() < ReportMs)
        return;
    FSinceReport.start();
    FBar->ShowCount(CountText(FSearch));
}

QString TTreeFind::CountText(const TTreeSearch& Search)
{
    if (Search.Match().IsEmpty())
        return {};
    const TTreeSearch::TCount Count = Search.Count();
    if (Search.Seeking())
        return tr("Searching…");
    if (Count.Complete && Count.Total == 0)
        return tr("No matches");
    const QLocale Locale;
    return tr("%1 of %2%3")
        .arg(Locale.toString(qulonglong(Count.Ordinal)), Locale.toString(qulonglong(Count.Total)),
             Count.Complete ? QString() : QStringLiteral("…"));
}
