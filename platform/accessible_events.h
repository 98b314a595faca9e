// Where the tree's and its find bar's accessibility events go: to Qt, and so to the platform's
// bridge, only while assistive technology listens (QAccessible::isActive()). Platforms without
// a bridge (offscreen) never listen and Qt drops events there: tests catch them with a sink of
// their own, which counts as a listener.
#pragma once

#include <functional>

class QAccessibleEvent;

// nullptr restores Qt. Returns the previous sink.
using TAccessibleEventSink = std::function<void(QAccessibleEvent& Event)>;
TAccessibleEventSink SetTreeAccessibleEventSink(TAccessibleEventSink Sink);

// Whether anyone listens: an event need not even be made otherwise.
bool AccessibleEventsWanted();
void SendAccessibleEvent(QAccessibleEvent& Event);
