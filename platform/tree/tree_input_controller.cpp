// TTreeInputController: what each key and button does to the tree.
#include "tree_input_controller.h"

#include "tree_geometry.h"
#include "user_command.h"
#include "virtual_string_tree.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

// Turns key, mouse and viewport events into calls on the tree, asking the geometry which node or
// part of a row lies under the mouse. Some state spans several events: a left press outside the
// button and the check box is remembered, a later move turns it into a drag, and a release forgets
// it; panning likewise lasts from a middle press to its release. The pressed node is held as a
// bare pointer between events, so ForgetNodesUnder has to run before a subtree is destroyed.
TTreeInputController::TTreeInputController(TVirtualStringTree& Tree, TTreeGeometry& Geometry)
    : FTree(Tree), FGeometry(Geometry), FTypeAhead(Tree)
{
}

// The order of the tests decides who gets a key. Escape is taken here only while a node is cut,
// and Space goes to a running type-ahead before NavigationKey can tick the box with it. A key that
// nobody wants returns false without being accepted.
bool TTreeInputController::KeyPress(QKeyEvent& Event)
{
    if (Event.matches(QKeySequence::Copy)) {
        RunUserCommand("Cannot copy", [&] { FTree.CopyToClipboard(); });
    } else if (Event.matches(QKeySequence::Cut)) {
        RunUserCommand("Cannot cut", [&] { FTree.CutToClipboard(); });
    } else if (Event.matches(QKeySequence::Paste)) {
        RunUserCommand("Cannot paste", [&] { FTree.PasteFromClipboard(); });
    } else if (Event.key() == Qt::Key_Escape && FTree.CutNode()) {
        FTree.ClearCutMarks();
    } else if (Event.key() == Qt::Key_Space && FTypeAhead.GoingOn()) {
        FTypeAhead.Key(Event);  // a space inside a typed caption
    } else if (!NavigationKey(Event) && !FTypeAhead.Key(Event)) {
        return false;
    }
    Event.accept();
    return true;
}

// The keys of a standard tree; false for any other key.
bool TTreeInputController::NavigationKey(const QKeyEvent& Event)
{
    // Shift is let through on purpose, because * needs it on many keyboards; Shift with an arrow
    // therefore moves just as the arrow alone does.
    if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    TVirtualStringTree& Tree = FTree;
    const PVirtualNode Focus = Tree.ShownFocus();
    const auto Go = [&Tree](PVirtualNode Node) {
        if (Node)
            Tree.SetFocusedNode(Node);
    };
    // Rows are signed 64-bit here so that paging above the top goes negative and is clamped rather
    // than wrapping: from row 3 with a page of 10, -7 becomes row 0. In an empty tree Last is -1
    // and nothing happens, which also keeps std::clamp from getting an upper bound below its lower
    // one.
    const auto GoRow = [&Tree](std::int64_t Row) {
        const std::int64_t Last = std::int64_t(Tree.VisibleCount()) - 1;
        if (Last >= 0)
            Tree.SetFocusedNode(Tree.NodeAtRow(std::uint32_t(std::clamp<std::int64_t>(Row, 0, Last))));
    };
    const int Page = FGeometry.RowsInViewport();
    switch (Event.key()) {
    case Qt::Key_Up:
        Go(Focus ? Tree.GetPreviousVisible(Focus) : Tree.GetFirstVisible());
        return true;
    case Qt::Key_Down:
        Go(Focus ? Tree.GetNextVisible(Focus) : Tree.GetFirstVisible());
        return true;
    case Qt::Key_Home:
        Go(Tree.GetFirstVisible());
        return true;
    case Qt::Key_End:
        Go(Tree.GetLastVisible());
        return true;
    case Qt::Key_PageUp:
        GoRow(Focus ? std::int64_t(Tree.RowOf(Focus)) - Page : 0);
        return true;
    case Qt::Key_PageDown:
        // With no focus the first page down lands on the last row of the first page: row 9 when
        // ten rows fit.
        GoRow(Focus ? std::int64_t(Tree.RowOf(Focus)) + Page : Page - 1);
        return true;
    case Qt::Key_Left:
        // The first press closes an open node, the next one moves to its parent. The parent of a
        // top-level node is the store's root, which is no row, so Go gets nullptr and the focus
        // stays.
        if (Focus && Tree.Expanded(Focus))
            Tree.SetExpanded(Focus, false);
        else if (Focus)
            Go(Tree.Store().IsRoot(Tree.NodeParent(Focus)) ? nullptr : Tree.NodeParent(Focus));
        return true;
    case Qt::Key_Right:
        // The mirror of Left: the first press opens a closed node that has children, the next one
        // steps to its first child.
        if (Focus && Focus->FirstChild && !Tree.Expanded(Focus))
            Tree.SetExpanded(Focus, true);
        else if (Focus)
            Go(Tree.GetFirstChild(Focus));
        return true;
    case Qt::Key_Plus:
        Tree.SetExpanded(Focus, true);
        return true;
    case Qt::Key_Minus:
        Tree.SetExpanded(Focus, false);
        return true;
    case Qt::Key_Asterisk:  // keypad * or Shift+8
        if (Focus)
            Tree.FullExpand(Focus);
        return true;
    case Qt::Key_Space:
        Tree.ToggleCheck(Focus);
        return true;
    default:
        return false;
    }
}

bool TTreeInputController::MousePress(const QMouseEvent& Event)
{
    const QPoint Pos = Event.position().toPoint();
    if (Event.button() == Qt::MiddleButton && FTree.TreeOptions.MiscOptions.Contains(toWheelPanning)) {
        FPanning = true;
        FPanFrom = Pos;
        FTree.viewport()->setCursor(Qt::SizeAllCursor);
        return true;
    }
    if (Event.button() != Qt::LeftButton && Event.button() != Qt::RightButton)
        return false;
    const PVirtualNode Node = FGeometry.NodeAt(Pos);
    if (!Node) {  // below the last row
        FTree.SetFocusedNode(nullptr, false);
        return true;
    }
    if (Event.button() == Qt::LeftButton) {
        // The button and the check box return before the press is remembered, so dragging from
        // either of them never starts a drag of the node. The button also leaves the focus where
        // it was.
        if (FGeometry.ButtonRect(Node).contains(Pos)) {
            FTree.ToggleExpanded(Node);
            return true;
        }
        if (FGeometry.CheckBoxRect(Node).contains(Pos)) {
            FTree.SetFocusedNode(Node, false);
            FTree.ToggleCheck(Node);
            return true;
        }
        FPressNode = Node;
        FPressPos = Pos;
    }
    FTree.SetFocusedNode(Node, false);
    return true;
}

void TTreeInputController::MouseMove(const QMouseEvent& Event)
{
    const QPoint Pos = Event.position().toPoint();
    const int RowHeight = FGeometry.RowHeight();
    if (FPanning) {
        // The content follows the mouse: rows as whole rows, columns by the pixel.
        const QPoint Moved = Pos - FPanFrom;
        const int Rows = Moved.y() / RowHeight;
        FTree.verticalScrollBar()->setValue(FTree.verticalScrollBar()->value() - Rows);
        FTree.horizontalScrollBar()->setValue(FTree.horizontalScrollBar()->value() - Moved.x());
        // Only the whole rows already scrolled are consumed, so slow movement adds up: with rows
        // of 20 pixels, a move of 30 scrolls one row and leaves 10 for the next event.
        FPanFrom += QPoint(Moved.x(), Rows * RowHeight);
        return;
    }
    // The test for a negative hover is needed because integer division takes -1 to row 0: without
    // it, a mouse entering over the top row would seem not to have changed rows, and that row
    // would not be repainted.
    if (Pos.y() / RowHeight != FHover.y() / RowHeight || FHover.y() < 0) {
        QWidget* Viewport = FTree.viewport();
        // Both the row left and the row entered are repainted, or the old highlight would stay.
        // Dividing and multiplying finds the row's top: y 47 gives 40 with rows of 20 pixels.
        Viewport->update(0, FHover.y() / RowHeight * RowHeight, Viewport->width(), RowHeight);
        Viewport->update(0, Pos.y() / RowHeight * RowHeight, Viewport->width(), RowHeight);
    }
    FHover = Pos;
    if ((Event.buttons() & Qt::LeftButton) && FPressNode &&
        (Pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const PVirtualNode Node = FPressNode;
        // Cleared before the drag starts, so that further moves of the same press cannot start a
        // second one.
        FPressNode = nullptr;
        FTree.StartDrag(Node);
    }
}

void TTreeInputController::MouseRelease(const QMouseEvent& Event)
{
    if (Event.button() == Qt::MiddleButton && FPanning) {
        FPanning = false;
        FTree.viewport()->unsetCursor();
    }
    FPressNode = nullptr;
}

// The second click of a double click: on the box or the button it counts as another click,
// elsewhere on a row it opens or closes the node (toToggleOnDblClick).
bool TTreeInputController::MouseDoubleClick(const QMouseEvent& Event)
{
    if (Event.button() != Qt::LeftButton)
        return false;
    const QPoint Pos = Event.position().toPoint();
    const PVirtualNode Node = FGeometry.NodeAt(Pos);
    // A double click below the last row is still reported as handled, so the widget's default
    // handling does not see it.
    if (!Node)
        return true;
    if (FGeometry.CheckBoxRect(Node).contains(Pos))
        FTree.ToggleCheck(Node);
    else if (FGeometry.ButtonRect(Node).contains(Pos) || FTree.TreeOptions.MiscOptions.Contains(toToggleOnDblClick))
        FTree.ToggleExpanded(Node);
    return true;
}

bool TTreeInputController::ViewportEvent(QEvent& Event)
{
    switch (Event.type()) {
    case QEvent::ToolTip: {
        // The whole caption (up to the display cap) when the row cannot show it.
        auto& Help = static_cast<QHelpEvent&>(Event);
        QWidget* Viewport = FTree.viewport();
        if (const PVirtualNode Node = FGeometry.NodeAt(Help.pos())) {
            const QRect Cell = FGeometry.LayoutOf(Node->Level, FGeometry.RowFromTop(Node)).Cell;
            // Clipping to the viewport makes a caption that is partly scrolled out count as cut
            // off, even if its cell is wide enough.
            const QRect Caption = FGeometry.Mirrored(FGeometry.CaptionIn(Node, Cell)).intersected(Viewport->rect());
            const QString Shown = FTree.DisplayText(Node);
            if (FGeometry.CaptionWidth(Node, Shown) > Caption.width() - 2 * FGeometry.TextMargin()) {
                QToolTip::showText(Help.globalPos(), Shown, Viewport, Caption);
                return true;
            }
        }
        QToolTip::hideText();
        Event.ignore();
        // Handled even when no tip is shown, so that the default tooltip handling does not run
        // after the old tip was hidden.
        return true;
    }
    case QEvent::Leave:
        // Goes back to the outside value that MouseMove tests for; returning false lets the
        // default handling see the event too.
        FHover = {-1, -1};
        FTree.viewport()->update();
        return false;
    default:
        return false;
    }
}

void TTreeInputController::ForgetNodesUnder(const TVirtualNode* Top)
{
    if (FTree.Contains(Top, FPressNode))
        FPressNode = nullptr;
}
