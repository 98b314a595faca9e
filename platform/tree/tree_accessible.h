// The tree view as assistive technology sees it: a tree (with the table interface) whose
// rows are items named by their captions, with their check, expansion, selection and focus
// states, their level, and actions to tick, expand, collapse and focus them.
#pragma once

#include <functional>

class QAccessibleEvent;

// Makes Qt build our accessible interface for every TVirtualStringTree. Idempotent; called by
// the tree's constructor, before anything can ask for the interface.
void InstallTreeAccessibility();

// Where the trees' accessibility events go: to Qt, and so to the platform's bridge, only
// while assistive technology listens (QAccessible::isActive()). Platforms without a bridge
// (offscreen) never listen and Qt drops events there: tests catch them with a sink of their
// own, which counts as a listener. nullptr restores Qt. Returns the previous sink.
using TAccessibleEventSink = std::function<void(QAccessibleEvent& Event)>;
TAccessibleEventSink SetTreeAccessibleEventSink(TAccessibleEventSink Sink);
