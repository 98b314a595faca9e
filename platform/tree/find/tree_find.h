// Find in a tree: the find bar, the search behind it, and what a match does to the view (its
// ancestors open, it takes the focus, it scrolls into view). The search runs in slices of the
// event loop, a few milliseconds each, so keys, scrolling and painting are answered while it
// goes over millions of nodes. It works through a small host interface, not the whole tree.
#pragma once

#include "platform/tree/find/find_bar.h"
#include "platform/tree/find/tree_search.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// What find needs of the tree it searches; the captions are its TCaptionSource.
class TTreeFindHost : public TCaptionSource {
public:
    virtual ~TTreeFindHost() = default;
    virtual const TNodeStore& Nodes() const = 0;
    virtual PVirtualNode Focus() const = 0;
    // Opens Node's closed ancestors, focuses it and scrolls it into view (centred when it was
    // far from the viewport). Opening many nodes may send StructureChanged: it is not taken
    // for a change of the tree (TreeChanged is not called for it).
    virtual void Reveal(PVirtualNode Node) = 0;
    // The shown captions' marks changed.
    virtual void RepaintRows() = 0;
    // The tree's widget, which takes the keyboard focus back when the bar closes.
    virtual QWidget& View() = 0;
    // Keeps Height pixels below the rows for the bar (0: gives them back); where that strip
    // is, in the view's coordinates.
    virtual QRect KeepBelowRows(int Height) = 0;
};

class TTreeFind : public QObject {
    Q_OBJECT
public:
    explicit TTreeFind(TTreeFindHost& Host);
    ~TTreeFind() override;

    // Ctrl+F: shows the bar; a search of the text already in it starts over from the focus.
    void Open();
    bool IsOpen() const;
    // F3 and Shift+F3, also with the bar closed: the last search's next or previous match.
    // False when there has been no search.
    bool Next();
    bool Previous();

    // For the painter: the text marked in shown captions (nullptr while the bar is closed),
    // and the match found, marked more strongly.
    const TCaptionMatch* Marked() const;
    PVirtualNode Current() const { return FSearch.Current(); }

    // The tree's changes (see TTreeSearch).
    void ForgetNodesUnder(const TVirtualNode* Top);
    void TreeChanged();
    // The tree was resized: the bar follows.
    void Place();

    // The bar, once made (on the first Open). It is a child of the view's parent widget, over
    // the view's bottom edge: so a screen reader finds it beside the tree, not among its rows.
    // A view without a parent holds it itself.
    TFindBar* Bar() const { return FBar.data(); }
    const TTreeSearch& Search() const { return FSearch; }
    // The count as the bar shows it.
    static QString CountText(const TTreeSearch& Search);

private:
    bool Step(void (TTreeSearch::*Seek)(PVirtualNode From));
    void QueryChanged();
    void Closed();
    void Work();      // one slice; a failure is reported and ends the search
    void RunSlice();
    void Report(bool Now);
    void Schedule();

    TTreeFindHost& FHost;     // not owned: the tree's, which owns this
    TTreeSearch FSearch;
    QPointer<TFindBar> FBar;  // not owned: a child of the view's parent (or of the view)
    PVirtualNode FOrigin = nullptr;  // not owned: the focus when the bar opened
    PVirtualNode FShown = nullptr;   // not owned: the match last revealed
    bool FRevealing = false;         // our own expansion is no change of the tree
    QTimer FSlices;
    QElapsedTimer FSinceReport;
};
