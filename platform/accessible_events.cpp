// The accessibility events' one way out.
#include "platform/accessible_events.h"

#include <QAccessible>

#include <utility>

namespace {

// Built on first use, so it is ready even for a caller running during static initialisation. Empty
// means events go to Qt.
TAccessibleEventSink& EventSink()
{
    static TAccessibleEventSink Sink;
    return Sink;
}

}  // namespace

TAccessibleEventSink SetTreeAccessibleEventSink(TAccessibleEventSink Sink)
{
    return std::exchange(EventSink(), std::move(Sink));
}

bool AccessibleEventsWanted() { return EventSink() || QAccessible::isActive(); }

void SendAccessibleEvent(QAccessibleEvent& Event)
{
    // An installed sink takes the event instead of Qt, never as well.
    if (EventSink())
        EventSink()(Event);
    else
        QAccessible::updateAccessibility(&Event);
}
