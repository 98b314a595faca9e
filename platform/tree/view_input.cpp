// TVirtualStringTree's input: keys, type-ahead, the mouse, tooltips, and what follows a resize,
// a scroll or a change of font, style or direction.
#include "virtual_string_tree.h"

#include "user_command.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

void TVirtualStringTree::keyPressEvent(QKeyEvent* Event)
{
    // The order matters: a space during a search has to be caught before NavigationKey, which
    // would toggle the check box. NavigationKey in turn goes before TypeAhead, so unmodified plus,
    // minus and asterisk act on nodes even in the middle of a search.
    if (Event->matches(QKeySequence::Copy)) {
        RunUserCommand("Cannot copy", [&] { CopyToClipboard(); });
    } else if (Event->matches(QKeySequence::Cut)) {
        RunUserCommand("Cannot cut", [&] { CutToClipboard(); });
    } else if (Event->matches(QKeySequence::Paste)) {
        RunUserCommand("Cannot paste", [&] { PasteFromClipboard(); });
    } else if (Event->key() == Qt::Key_Escape && FCut.Node) {
        ClearCutMarks();
    } else if (Event->key() == Qt::Key_Space && SearchGoingOn()) {
        TypeAhead(Event);  // a space inside a typed caption
    } else if (!NavigationKey(Event) && !TypeAhead(Event)) {
        // The base class decides here whether the key is accepted, hence the return before
        // accept().
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

// The keys of a standard tree; false for any other key.
bool TVirtualStringTree::NavigationKey(QKeyEvent* Event)
{
    // Shift is let through, since an asterisk may need it.
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const PVirtualNode Focus = ShownFocus();
    const auto Go = [this](PVirtualNode Node) {
        if (Node)
            SetFocusedNode(Node);
    };
    // Rows are signed 64-bit here so that paging up from row 3 by 10 gives -7, which clamps to 0,
    // where an unsigned row would wrap. An empty tree has Last at -1 and nothing happens.
    const auto GoRow = [this](std::int64_t Row) {
        const std::int64_t Last = std::int64_t(VisibleCount()) - 1;
        if (Last >= 0)
            SetFocusedNode(NodeAtRow(std::uint32_t(std::clamp<std::int64_t>(Row, 0, Last))));
    };
    const int Page = RowsInViewport();
    switch (Event->key()) {
    case Qt::Key_Up:
        Go(Focus ? GetPreviousVisible(Focus) : GetFirstVisible());
        return true;
    case Qt::Key_Down:
        Go(Focus ? GetNextVisible(Focus) : GetFirstVisible());
        return true;
    case Qt::Key_Home:
        Go(GetFirstVisible());
        return true;
    case Qt::Key_End:
        Go(GetLastVisible());
        return true;
    case Qt::Key_PageUp:
        GoRow(Focus ? std::int64_t(RowOf(Focus)) - Page : 0);
        return true;
    case Qt::Key_PageDown:
        // Without a focus this goes to the last row of the first page, row 9 when 10 rows fit.
        GoRow(Focus ? std::int64_t(RowOf(Focus)) + Page : Page - 1);
        return true;
    case Qt::Key_Left:
        // An open node closes first; a closed one or a leaf passes the focus to its parent. The
        // parent of a top-level node is the store's root, which is no row, so it becomes nullptr
        // and Go leaves the focus alone.
        if (Focus && Expanded(Focus))
            SetExpanded(Focus, false);
        else if (Focus)
            Go(FStore.IsRoot(NodeParent(Focus)) ? nullptr : NodeParent(Focus));
        return true;
    case Qt::Key_Right:
        // The first press opens a closed parent, the next one moves to its first child.
        if (Focus && Focus->FirstChild && !Expanded(Focus))
            SetExpanded(Focus, true);
        else if (Focus)
            Go(GetFirstChild(Focus));
        return true;
    case Qt::Key_Plus:
        SetExpanded(Focus, true);
        return true;
    case Qt::Key_Minus:
        SetExpanded(Focus, false);
        return true;
    case Qt::Key_Asterisk:  // keypad * or Shift+8
        if (Focus)
            FullExpand(Focus);
        return true;
    case Qt::Key_Space:
        ToggleCheck(Focus);
        return true;
    default:
        return false;
    }
}

// Typed characters find the next visible row whose caption starts with them; a pause longer
// than the platform's keyboard input interval starts a new search.
bool TVirtualStringTree::SearchGoingOn() const
{
    return !FSearch.isEmpty() && FSearchClock.isValid() && FSearchClock.elapsed() <= QApplication::keyboardInputInterval();
}

bool TVirtualStringTree::TypeAhead(QKeyEvent* Event)
{
    const QString Typed = Event->text();
    // Keys without printable text, such as Return or the function keys, are turned down so that
    // keyPressEvent can pass them to the base class.
    if (Typed.isEmpty() || !Typed.at(0).isPrint() || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (!SearchGoingOn())
        FSearch.clear();
    // Restarted only after SearchGoingOn has read the time since the previous key.
    FSearchClock.start();
    const bool Extending = !FSearch.isEmpty();
    FSearch += Typed;
    // One key pressed again and again steps through the rows starting with it.
    const bool Repeated = FSearch.count(FSearch.at(0)) == FSearch.size();
    const QString Sought = Repeated ? FSearch.left(1) : FSearch;
    const PVirtualNode Focus = ShownFocus();
    PVirtualNode Start = GetFirstVisible();
    // An extended search tries the focused row again, as it may fit the longer text too. A fresh
    // or repeated key begins at the row after it, wrapping to the first.
    if (Focus)
        Start = Extending && !Repeated ? Focus : (GetNextVisible(Focus) ? GetNextVisible(Focus) : GetFirstVisible());
    if (!Start)
        return true;
    PVirtualNode Node = Start;
    do {
        if (Text(Node).startsWith(Sought, Qt::CaseInsensitive)) {
            SetFocusedNode(Node);
            return true;
        }
        Node = GetNextVisible(Node);
        if (!Node)
            Node = GetFirstVisible();
    } while (Node != Start);
    // The key counts as used even when nothing matched. The text stays in FSearch, so further keys
    // add to it until the pause ends the search.
    return true;
}

void TVirtualStringTree::ToggleCheck(PVirtualNode Node)
{
    // Any state other than csCheckedNormal turns into checked.
    if (Node && ShowsCheckBox(Node))
        SetCheckState(Node, Node->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
}

void TVirtualStringTree::ToggleExpanded(PVirtualNode Node) { SetExpanded(Node, !Expanded(Node)); }

// The new children come into view as far as the viewport holds them, the node staying on top.
void TVirtualStringTree::AutoScrollOnExpand(PVirtualNode Node)
{
    // Following last children through open nodes ends at the lowest row shown under Node.
    PVirtualNode Last = Node;
    while (FStore.Expanded(Last))
        Last = FStore.LastChild(Last);
    const std::uint32_t First = RowOf(Node);
    const std::uint32_t LastRow = RowOf(Last);
    const std::uint32_t Page = std::uint32_t(RowsInViewport());
    // With 10 rows in the viewport and Node at row 5, a last row of 12 puts row 3 on top, so rows
    // 3 to 12 show. A last row of 30 would ask for 21, and min keeps Node on top at 5. The
    // condition ensures LastRow is at least Page, so the unsigned subtraction cannot wrap.
    if (LastRow >= TopRow() + Page)
        ScrollToRow(std::min(First, LastRow - Page + 1));
}

void TVirtualStringTree::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (Event->button() == Qt::MiddleButton && TreeOptions.MiscOptions.Contains(toWheelPanning)) {
        FPanning = true;
        FPanFrom = Pos;
        viewport()->setCursor(Qt::SizeAllCursor);
        return;
    }
    if (Event->button() != Qt::LeftButton && Event->button() != Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    const PVirtualNode Node = GetNodeAt(Pos);
    if (!Node) {  // below the last row
        ChangeFocus(nullptr);
        return;
    }
    // The button opens or closes without moving the focus, while the check box takes the focus
    // first. Neither sets FPressNode, so a drag cannot start from them. A right click skips all
    // this and only moves the focus.
    if (Event->button() == Qt::LeftButton) {
        if (ButtonRect(Node).contains(Pos)) {
            ToggleExpanded(Node);
            return;
        }
        if (CheckBoxRect(Node).contains(Pos)) {
            ChangeFocus(Node);
            ToggleCheck(Node);
            return;
        }
        // Only remembered here: mouseMoveEvent starts the drag once the mouse has gone far enough
        // from FPressPos.
        FPressNode = Node;
        FPressPos = Pos;
    }
    ChangeFocus(Node);
}

void TVirtualStringTree::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (FPanning) {
        // The content follows the mouse: rows as whole rows, columns by the pixel.
        const QPoint Moved = Pos - FPanFrom;
        const int Rows = Moved.y() / FRowHeight;
        verticalScrollBar()->setValue(verticalScrollBar()->value() - Rows);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - Moved.x());
        // Only the rows really scrolled are taken off, so slow movement adds up. With rows 20
        // high, a move of 50 scrolls 2 rows and leaves 10 for the next event.
        FPanFrom += QPoint(Moved.x(), Rows * FRowHeight);
        return;
    }
    // Only the row left and the row entered are redrawn. The test for a negative y is needed
    // because -1 divided by the row height gives 0, which would pass for the first row.
    if (Pos.y() / FRowHeight != FHover.y() / FRowHeight || FHover.y() < 0) {
        viewport()->update(0, FHover.y() / FRowHeight * FRowHeight, viewport()->width(), FRowHeight);
        viewport()->update(0, Pos.y() / FRowHeight * FRowHeight, viewport()->width(), FRowHeight);
    }
    FHover = Pos;
    if ((Event->buttons() & Qt::LeftButton) && FPressNode &&
        (Pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before StartDrag, which may run an event loop of its own until the drop, so that
        // later moves do not start the same drag again.
        const PVirtualNode Node = FPressNode;
        FPressNode = nullptr;
        StartDrag(Node);
    }
}

void TVirtualStringTree::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::MiddleButton && FPanning) {
        FPanning = false;
        viewport()->unsetCursor();
    }
    FPressNode = nullptr;
}

// The second click of a double click: on the box or the button it counts as another click,
// elsewhere on a row it opens or closes the node (toToggleOnDblClick).
void TVirtualStringTree::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(Event);
        return;
    }
    const QPoint Pos = Event->position().toPoint();
    const PVirtualNode Node = GetNodeAt(Pos);
    if (!Node)
        return;
    // Qt sends this event in place of the second press, so the click has to be carried out here.
    // The check box comes first, so toToggleOnDblClick does not open a node when its box is hit.
    if (CheckBoxRect(Node).contains(Pos))
        ToggleCheck(Node);
    else if (ButtonRect(Node).contains(Pos) || TreeOptions.MiscOptions.Contains(toToggleOnDblClick))
        ToggleExpanded(Node);
}

bool TVirtualStringTree::viewportEvent(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::ToolTip: {
        // The whole caption (up to the display cap) when the row cannot show it.
        auto* Help = static_cast<QHelpEvent*>(Event);
        const PVirtualNode Node = GetNodeAt(Help->pos());
        if (Node) {
            const QRect Cell = LayoutOf(Node->Level, RowFromTop(Node)).Cell;
            // Clipping to the viewport makes a caption that is partly scrolled out count as not
            // fully shown. The text margin is taken off on both sides.
            const QRect Caption = Mirrored(CaptionIn(Node, Cell)).intersected(viewport()->rect());
            const QString Shown = DisplayText(Node);
            if (fontMetrics().horizontalAdvance(Shown) > Caption.width() - 2 * FTextMargin) {
                QToolTip::showText(Help->globalPos(), Shown, viewport(), Caption);
                return true;
            }
        }
        QToolTip::hideText();
        Event->ignore();
        return true;
    }
    case QEvent::Leave:
        // Negative coordinates stand for no hover, which mouseMoveEvent tests for.
        FHover = {-1, -1};
        viewport()->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(Event);
}

void TVirtualStringTree::resizeEvent(QResizeEvent* Event)
{
    // A focus that was on screen stays there (a scroll bar that comes up takes a row away).
    const std::int64_t FocusRow = FFocused && IsVisible(FFocused) ? RowFromTop(FFocused) : -1;
    // Measured against the old height, before the base class and the scroll bars change anything.
    // A height of 205 with rows of 20 counts rows 0 to 9; a focus scrolled off above has a
    // negative row and is left there. At least one row counts, even when the old height was less
    // than a row.
    const bool FocusShown = FocusRow >= 0 && FocusRow < std::max(1, Event->oldSize().height() / FRowHeight);
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
    // Scrolled last, when the scroll bars already have their new ranges.
    if (FocusShown)
        ScrollIntoView(FFocused);
    if (TreeOptions.MiscOptions.Contains(toFullRepaintOnResize))
        viewport()->update();
}

void TVirtualStringTree::scrollContentsBy(int, int Dy)
{
    if (Dy != 0)
        UpdateScrollBars();  // other rows, maybe deeper ones
    // The base class is not called; the whole viewport is painted anew at its new position.
    viewport()->update();
}

void TVirtualStringTree::changeEvent(QEvent* Event)
{
    QAbstractScrollArea::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        // The metrics come first, so that the refresh works with the new ones.
        UpdateMetrics();
        Refresh();
        break;
    default:
        break;
    }
}

void TVirtualStringTree::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // The focused row is redrawn here and in focusOutEvent, in both cases after the base class has
    // handled the event.
    InvalidateNode(FFocused);
}

void TVirtualStringTree::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    InvalidateNode(FFocused);
}
