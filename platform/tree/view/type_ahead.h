// The tree's keyboard search: typed characters find the next shown row whose caption starts
// with them; a pause longer than the platform's keyboard input interval starts a new search.
// The pause is judged by the keys' own timestamps, so keys typed while a long scan ran still
// belong to the same search. It sees the rows and their captions, and leaves moving the focus
// to its caller.
#pragma once

#include "platform/tree/nodes/node_store.h"

#include <QElapsedTimer>
#include <QString>

class QKeyEvent;
class TRowSource;

class TTypeAhead {
public:
    TTypeAhead(const TNodeStore& Store, TRowSource& Source) : FStore(Store), FSource(Source) {}

    // What a key did. Typed is false, and nothing done, when the key types no printable text;
    // Found is the row to focus, nullptr when no caption starts with what was typed.
    struct TResult {
        bool Typed = false;
        PVirtualNode Found = nullptr;
    };

    // Event still adds to the search typed so far (a space then belongs to it).
    bool GoingOn(const QKeyEvent& Event) const;
    // Focus is the row the search goes on from (the shown focus), nullptr for none.
    TResult Key(const QKeyEvent& Event, PVirtualNode Focus);

private:
    const TNodeStore& FStore;   // not owned: the tree's nodes
    TRowSource& FSource;        // not owned: their captions
    QString FSearch;            // typed so far
    // When the last typed key was pressed: its timestamp (ms; 0 when it had none, as keys a
    // program makes may not), and a clock started when it came, for keys without one.
    unsigned long FLastStamp = 0;
    QElapsedTimer FClock;
};
