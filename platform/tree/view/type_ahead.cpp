// TTypeAhead: the search wraps around the shown rows once, matching as find matches.
#include "platform/tree/view/type_ahead.h"

#include "platform/tree/find/caption_match.h"
#include "platform/tree/view/row_source.h"

#include <QApplication>
#include <QKeyEvent>

bool TTypeAhead::GoingOn(const QKeyEvent& Event) const
{
    if (FSearch.isEmpty() || !FClock.isValid())
        return false;
    const unsigned long Interval = unsigned(QApplication::keyboardInputInterval());
    // With both stamps known, the gap between the presses decides: at an interval of 400, stamps
    // 1000 and 1300 belong together. A stamp lower than the last one ends the search.
    if (Event.timestamp() != 0 && FLastStamp != 0)
        return Event.timestamp() >= FLastStamp && Event.timestamp() - FLastStamp <= Interval;
    return FClock.elapsed() <= qint64(Interval);
}

TTypeAhead::TResult TTypeAhead::Key(const QKeyEvent& Event, PVirtualNode Focus)
{
    const QString Typed = Event.text();
    if (Typed.isEmpty() || !Typed.at(0).isPrint() || (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return {};
    if (!GoingOn(Event))
        FSearch.clear();
    // Stored only after GoingOn has compared this key with the one before.
    FLastStamp = Event.timestamp();
    FClock.start();
    const bool Extending = !FSearch.isEmpty();
    FSearch += Typed;
    // One key pressed again and again steps through the rows starting with it.
    const bool Repeated = FSearch.count(FSearch.at(0)) == FSearch.size();
    // "a" then "a" gives "aa" but seeks "a"; "ab" is sought whole.
    const TCaptionMatch Sought(Repeated ? FSearch.left(1) : FSearch, Qt::CaseInsensitive);
    const auto NextRow = [this](PVirtualNode Node) {
        const PVirtualNode Next = FStore.NextVisible(Node);
        return Next ? Next : FStore.FirstVisible();
    };
    // Longer text may still fit the focused row, so that row is tried first; a new or repeated key
    // starts one row further on.
    const PVirtualNode Start = !Focus ? FStore.FirstVisible() : Extending && !Repeated ? Focus : NextRow(Focus);
    if (!Start)
        return {true, nullptr};
    PVirtualNode Node = Start;
    // Start has to be a shown row: without a match, the loop ends only when the walk comes back to
    // it.
    do {
        if (Sought.Starts(FSource.Text(Node)))
            return {true, Node};
        Node = NextRow(Node);
    } while (Node != Start);
    return {true, nullptr};
}
