// TTypeAhead: the search wraps around the shown rows once.
#include "platform/tree/view/type_ahead.h"

#include "platform/tree/view/row_source.h"

#include <QApplication>
#include <QKeyEvent>

bool TTypeAhead::GoingOn() const
{
    return !FSearch.isEmpty() && FClock.isValid() && FClock.elapsed() <= QApplication::keyboardInputInterval();
}

TTypeAhead::TResult TTypeAhead::Key(const QKeyEvent& Event, PVirtualNode Focus)
{
    const QString Typed = Event.text();
    if (Typed.isEmpty() || !Typed.at(0).isPrint() || (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return {};
    if (!GoingOn())
        FSearch.clear();
    FClock.start();
    const bool Extending = !FSearch.isEmpty();
    FSearch += Typed;
    // One key pressed again and again steps through the rows starting with it.
    const bool Repeated = FSearch.count(FSearch.at(0)) == FSearch.size();
    const QString Sought = Repeated ? FSearch.left(1) : FSearch;
    const auto NextRow = [this](PVirtualNode Node) {
        const PVirtualNode Next = FStore.NextVisible(Node);
        return Next ? Next : FStore.FirstVisible();
    };
    const PVirtualNode Start = !Focus ? FStore.FirstVisible() : Extending && !Repeated ? Focus : NextRow(Focus);
    if (!Start)
        return {true, nullptr};
    PVirtualNode Node = Start;
    do {
        if (FSource.Text(Node).startsWith(Sought, Qt::CaseInsensitive))
            return {true, Node};
        Node = NextRow(Node);
    } while (Node != Start);
    return {true, nullptr};
}
