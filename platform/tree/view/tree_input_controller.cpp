// TTreeInputController: what each key and button does to the tree.
#include "platform/tree/view/tree_input_controller.h"

#include "platform/tree/find/tree_find.h"
#include "platform/tree/view/caption_tooltip.h"
#include "platform/tree/view/row_source.h"
#include "platform/tree/view/tree_commands.h"
#include "platform/tree/view/tree_geometry.h"
#include "platform/user_command.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

TTreeInputController::TTreeInputController(QAbstractScrollArea& View, const TNodeStore& Store,
                                           const TStringTreeOptions& Options, TRowSource& Source,
                                           TTreeCommands& Commands, TTreeGeometry& Geometry, TTreeFind& Find)
    : FView(View), FStore(Store), FOptions(Options), FSource(Source), FCommands(Commands), FGeometry(Geometry),
      FFind(Find), FTypeAhead(Store, Source)
{
}

// True means the key was used up and accepted; false leaves it to the caller. Order matters: the
// standard shortcuts go first, then type-ahead gets a space only while a search is going on, then
// NavigationKey, and type-ahead last. So a plus or an asterisk acts on the focused node rather
// than being typed.
bool TTreeInputController::KeyPress(QKeyEvent& Event)
{
    if (Event.matches(QKeySequence::Copy)) {
        RunUserCommand("Cannot copy", [&] { FCommands.CopyToClipboard(); });
    } else if (Event.matches(QKeySequence::Cut)) {
        RunUserCommand("Cannot cut", [&] { FCommands.CutToClipboard(); });
    } else if (Event.matches(QKeySequence::Paste)) {
        RunUserCommand("Cannot paste", [&] { FCommands.PasteFromClipboard(); });
    } else if (Event.matches(QKeySequence::Find)) {
        FFind.Open();
    } else if (Event.key() == Qt::Key_F3 && (Event.modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // With the bar closed too: the last search again. Nothing to repeat leaves the key alone.
        const bool Repeated = Event.modifiers() & Qt::ShiftModifier ? FFind.Previous() : FFind.Next();
        if (!Repeated)
            return false;
    } else if (Event.key() == Qt::Key_Escape && FCommands.CutNode()) {
        // Escape is taken only while a node is cut; otherwise it goes on to the tests below like
        // any other key.
        FCommands.ClearCutMarks();
    } else if (Event.key() == Qt::Key_Space && FTypeAhead.GoingOn(Event)) {
        TypeAhead(Event);  // a space inside a typed caption
    } else if (!NavigationKey(Event) && !TypeAhead(Event)) {
        return false;
    }
    Event.accept();
    return true;
}

// Type-ahead's search, the row it finds focused; false for a key that types nothing.
bool TTreeInputController::TypeAhead(const QKeyEvent& Event)
{
    // The search starts from the row that shows the focus, which may be a closed ancestor of the
    // focused node.
    const TTypeAhead::TResult Result = FTypeAhead.Key(Event, FCommands.ShownFocus());
    if (Result.Found)
        FCommands.SetFocusedNode(Result.Found, true);
    // Typed, not Found, decides the answer: a character that matches no caption is still used up.
    return Result.Typed;
}

// The keys of a standard tree; false for any other key.
bool TTreeInputController::NavigationKey(const QKeyEvent& Event)
{
    // Shift is let through on purpose, since on many keyboards plus and asterisk need it.
    if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    TTreeCommands& Tree = FCommands;
    const TNodeStore& Store = FStore;
    const PVirtualNode Focus = Tree.ShownFocus();  // a shown row, or nullptr
    // Ignores nullptr, because passing that on would clear the focus. Moving past either end or to
    // a missing child or parent leaves the focus where it is.
    const auto Go = [&Tree](PVirtualNode Node) {
        if (Node)
            Tree.SetFocusedNode(Node, true);
    };
    // Rows are signed 64-bit here so that paging can overshoot: from row 3 with a page of 10 the
    // target is -7, which clamps to 0, where an unsigned row would wrap. With no rows Last is -1
    // and nothing happens, as a clamp needs its upper bound at or above its lower one.
    const auto GoRow = [&Tree, &Store](std::int64_t Row) {
        const std::int64_t Last = std::int64_t(Store.VisibleCount()) - 1;
        if (Last >= 0)
            Tree.SetFocusedNode(Store.NodeAtRow(std::uint32_t(std::clamp<std::int64_t>(Row, 0, Last))), true);
    };
    const int Page = FGeometry.RowsInViewport();
    switch (Event.key()) {
    case Qt::Key_Up:
        Go(Focus ? Store.PrevVisible(Focus) : Store.FirstVisible());
        return true;
    case Qt::Key_Down:
        Go(Focus ? Store.NextVisible(Focus) : Store.FirstVisible());
        return true;
    case Qt::Key_Home:
        Go(Store.FirstVisible());
        return true;
    case Qt::Key_End:
        Go(Store.LastVisible());
        return true;
    case Qt::Key_PageUp:
        GoRow(Focus ? std::int64_t(Store.RowOf(Focus)) - Page : 0);
        return true;
    case Qt::Key_PageDown:
        // Without a focus this goes to the last row of the first page: row 9 for a page of 10.
        GoRow(Focus ? std::int64_t(Store.RowOf(Focus)) + Page : Page - 1);
        return true;
    // The first press closes an open node, the next goes to its parent. The parent of a top-level
    // node is the root, which has no row, so the focus stays there.
    case Qt::Key_Left:
        if (Focus && Store.Expanded(Focus))
            Tree.SetExpanded(Focus, false);
        else if (Focus)
            Go(Store.IsRoot(Store.Parent(Focus)) ? nullptr : Store.Parent(Focus));
        return true;
    // Mirrors Left: a closed node with children opens first, and only another press moves to its
    // first child.
    case Qt::Key_Right:
        if (Focus && Focus->FirstChild && !Store.Expanded(Focus))
            Tree.SetExpanded(Focus, true);
        else if (Focus)
            Go(Store.FirstChild(Focus));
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
    const QPoint Pos = FGeometry.PixelAt(Event);
    if (Event.button() == Qt::MiddleButton && FOptions.MiscOptions.Contains(toWheelPanning)) {
        // From here MouseMove scrolls instead of tracking hover or drags, until the middle button
        // is released.
        FPanning = true;
        FPanFrom = Pos;
        FView.viewport()->setCursor(Qt::SizeAllCursor);
        return true;
    }
    if (Event.button() != Qt::LeftButton && Event.button() != Qt::RightButton)
        return false;
    const PVirtualNode Node = FGeometry.NodeAt(Pos);
    if (!Node) {  // below the last row
        FCommands.SetFocusedNode(nullptr, false);
        return true;
    }
    if (Event.button() == Qt::LeftButton) {
        // The button is tested before anything touches the focus, so opening or closing a node by
        // its button leaves the focus alone.
        if (FGeometry.ButtonRect(Node).contains(Pos)) {
            FCommands.ToggleExpanded(Node);
            return true;
        }
        if (FGeometry.CheckBoxRect(Node).contains(Pos)) {
            FCommands.SetFocusedNode(Node, false);
            FCommands.ToggleCheck(Node);
            return true;
        }
        // Only remembers a possible drag; MouseMove starts it once the mouse has gone far enough.
        // Presses on the button or the box returned earlier and so never start one.
        FPressNode = Node;
        FPressPos = Pos;
    }
    // No scrolling: the row is already under the mouse, and moving it would put another row under
    // the second click of a double click.
    FCommands.SetFocusedNode(Node, false);
    return true;
}

void TTreeInputController::MouseMove(const QMouseEvent& Event)
{
    const QPoint Pos = FGeometry.PixelAt(Event);
    const int RowHeight = FGeometry.RowHeight();
    if (FPanning) {
        // The content follows the mouse: rows as whole rows, columns by the pixel.
        const QPoint Moved = Pos - FPanFrom;
        // Division drops the part of a row not yet covered, and FPanFrom below advances by whole
        // rows only, so the rest counts in the next move. With 18-pixel rows, a move of 40 scrolls
        // 2 rows, consumes 36 and keeps 4.
        const int Rows = Moved.y() / RowHeight;
        FView.verticalScrollBar()->setValue(FView.verticalScrollBar()->value() - Rows);
        FView.horizontalScrollBar()->setValue(FView.horizontalScrollBar()->value() - Moved.x());
        FPanFrom += QPoint(Moved.x(), Rows * RowHeight);
        return;
    }
    // The test for a negative position is needed because -1 / RowHeight is 0, which would pass for
    // the first row and leave it without a repaint when the mouse enters there.
    if (Pos.y() / RowHeight != FHover.y() / RowHeight || FHover.y() < 0) {
        QWidget* Viewport = FView.viewport();
        Viewport->update(0, FHover.y() / RowHeight * RowHeight, Viewport->width(), RowHeight);
        Viewport->update(0, Pos.y() / RowHeight * RowHeight, Viewport->width(), RowHeight);
    }
    FHover = Pos;
    // Kept beside FHover in the rounded form in which a tooltip request repeats it, so
    // ViewportEvent can recognise the same spot.
    FHoverDelivered = Event.position().toPoint();
    if ((Event.buttons() & Qt::LeftButton) && FPressNode &&
        (Pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the call, so moves arriving while StartDrag runs cannot start a second
        // drag.
        const PVirtualNode Node = FPressNode;
        FPressNode = nullptr;
        FCommands.StartDrag(Node);
    }
}

void TTreeInputController::MouseRelease(const QMouseEvent& Event)
{
    if (Event.button() == Qt::MiddleButton && FPanning) {
        FPanning = false;
        FView.viewport()->unsetCursor();
    }
    // Releasing any button gives up the pending drag, not just the left one.
    FPressNode = nullptr;
}

// The second click of a double click: on the box or the button it counts as another click,
// elsewhere on a row it opens or closes the node (toToggleOnDblClick).
bool TTreeInputController::MouseDoubleClick(const QMouseEvent& Event)
{
    if (Event.button() != Qt::LeftButton)
        return false;
    const QPoint Pos = FGeometry.PixelAt(Event);
    const PVirtualNode Node = FGeometry.NodeAt(Pos);
    // A double click below the last row is used up without effect.
    if (!Node)
        return true;
    if (FGeometry.CheckBoxRect(Node).contains(Pos))
        FCommands.ToggleCheck(Node);
    else if (FGeometry.ButtonRect(Node).contains(Pos) || FOptions.MiscOptions.Contains(toToggleOnDblClick))
        FCommands.ToggleExpanded(Node);
    return true;
}

// True means the event is dealt with here; false lets the view go on with its own handling, as
// Leave does after its reset.
bool TTreeInputController::ViewportEvent(QEvent& Event)
{
    switch (Event.type()) {
    case QEvent::ToolTip: {
        // The whole caption (up to the display cap) when the row cannot show it.
        auto& Help = static_cast<QHelpEvent&>(Event);
        QWidget* Viewport = FView.viewport();
        // Its position is the last move's, rounded: where that move was, to the device pixel.
        const QPoint At = Help.pos() == FHoverDelivered ? FHover : Help.pos();
        if (const PVirtualNode Node = FGeometry.NodeAt(At)) {
            const QRect Cell = FGeometry.LayoutOf(Node->Level, FGeometry.RowFromTop(Node)).Cell;
            // Mirrored first, then cut to the viewport, so that a part of the caption scrolled out
            // of sight does not count as room for the text.
            const QRect Caption = FGeometry.Mirrored(FGeometry.CaptionIn(Node, Cell)).intersected(Viewport->rect());
            const QString Shown = FSource.DisplayText(Node);
            // The text has a margin on both sides: a caption 120 wide with margins of 3 shows 114
            // pixels, so a text of 115 gets a tooltip.
            if (FGeometry.CaptionWidth(Node, Shown) > Caption.width() - 2 * FGeometry.TextMargin()) {
                const QScreen* Screen = QGuiApplication::screenAt(Help.globalPos());
                // screenAt gives nullptr for a point on no screen; the viewport's own screen then
                // bounds the tooltip.
                if (!Screen)
                    Screen = Viewport->screen();
                // Passing Caption as the tooltip's area makes Qt hide it once the mouse leaves
                // that caption.
                QToolTip::showText(Help.globalPos(), CaptionTooltip(Shown, QToolTip::font(), Screen->availableGeometry()),
                                   Viewport, Caption);
                return true;
            }
        }
        // Reached below the rows or when the caption fits: a tooltip still up from another row is
        // taken down.
        QToolTip::hideText();
        Event.ignore();
        return true;
    }
    case QEvent::Leave:
        // Negative coordinates mean no hover; MouseMove tests for them to repaint on the next
        // entry.
        FHover = FHoverDelivered = {-1, -1};
        FView.viewport()->update();
        return false;
    default:
        return false;
    }
}

// To be called while the nodes still exist, since Contains has to look at them. Without it a later
// mouse move could start a drag with a destroyed node.
void TTreeInputController::ForgetNodesUnder(const TVirtualNode* Top)
{
    if (FStore.Contains(Top, FPressNode))
        FPressNode = nullptr;
}
