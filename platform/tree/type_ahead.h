// The tree's keyboard search: typed characters focus the next visible row whose caption
// starts with them; a pause longer than the platform's keyboard input interval starts a new
// search.
#pragma once

#include <QElapsedTimer>
#include <QString>

class QKeyEvent;
class TVirtualStringTree;

class TTypeAhead {
public:
    explicit TTypeAhead(TVirtualStringTree& Tree) : FTree(Tree) {}

    // Typed characters still add up to one search (a space then belongs to it).
    bool GoingOn() const;
    // False, and nothing done, when the key types no printable text.
    bool Key(const QKeyEvent& Event);

private:
    TVirtualStringTree& FTree;  // not owned: the tree searched
    QString FSearch;            // typed so far
    QElapsedTimer FClock;       // since the last typed key
};
