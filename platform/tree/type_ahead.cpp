// TTypeAhead: the search wraps around the visible rows once.
#include "type_ahead.h"

#include "virtual_string_tree.h"

#include <QApplication>
#include <QKeyEvent>

bool TTypeAhead::GoingOn() const
{
    // The validity test covers a clock that was never started, whose elapsed time means nothing.
    return !FSearch.isEmpty() && FClock.isValid() && FClock.elapsed() <= QApplication::keyboardInputInterval();
}

bool TTypeAhead::Key(const QKeyEvent& Event)
{
    const QString Typed = Event.text();
    // Refused keys leave before the search text or clock is touched, so they neither extend nor
    // restart a search under way.
    if (Typed.isEmpty() || !Typed.at(0).isPrint() || (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // This has to come before the clock restarts, or an expired search would look current.
    if (!GoingOn())
        FSearch.clear();
    FClock.start();
    const bool Extending = !FSearch.isEmpty();
    FSearch += Typed;
    // One key pressed again and again steps through the rows starting with it.
    const bool Repeated = FSearch.count(FSearch.at(0)) == FSearch.size();
    const QString Sought = Repeated ? FSearch.left(1) : FSearch;
    const PVirtualNode Focus = FTree.ShownFocus();
    PVirtualNode Start = FTree.GetFirstVisible();
    // With "b" typed, adding "e" searches for "be" from the focused row itself, which keeps the
    // focus if it still matches; adding "b" instead searches for "b" from the row after it, or
    // from the first row when the focus is on the last.
    if (Focus)
        Start = Extending && !Repeated ? Focus
                                       : (FTree.GetNextVisible(Focus) ? FTree.GetNextVisible(Focus) : FTree.GetFirstVisible());
    if (!Start)
        return true;
    PVirtualNode Node = Start;
    do {
        if (FTree.Text(Node).startsWith(Sought, Qt::CaseInsensitive)) {
            FTree.SetFocusedNode(Node);
            return true;
        }
        Node = FTree.GetNextVisible(Node);
        if (!Node)
            Node = FTree.GetFirstVisible();
    } while (Node != Start);
    // Without a match the focus stays put, yet the key counts as handled and its text remains in
    // the search.
    return true;
}
