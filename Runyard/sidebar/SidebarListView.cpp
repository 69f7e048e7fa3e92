/*
 * Shows the sidebar and turns selection, keys, clicks, menus and drags into calls on the
 * application state. Selection travels both ways, and two flags keep the directions apart: one
 * while the state's selection is being shown, one while the list's own is being stored. Hover
 * buttons act on release and only if the press began on the same button, so the hovered row, the
 * pressed button and the row armed for dragging are carried from one mouse event to the next.
 * Dragging and label editing are left to two helpers, which this view feeds with events and
 * position changes.
 */
#include "Runyard/sidebar/SidebarListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "Runyard/design/Colors.h"
#include "Runyard/design/input/HeldKeys.h"
#include "Runyard/design/menus/MenuBuilder.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SelectionSkipping.h"
#include "Runyard/sidebar/SeparatorMenuEntries.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "Runyard/sidebar/SidebarListModel.h"

namespace runyard::sidebar {

namespace {

} // namespace

// The delegate and the drag helper are given the model, and members are initialised in the order
// of their declaration, so model_ has to be declared before both.
SidebarListView::SidebarListView(AppState& state, QWidget* parent)
    : QListView(parent), state_(state), model_(new SidebarListModel(state, this)),
      delegate_(new SidebarDelegate(state, *model_, this)), rowDrag_(new SidebarRowDrag(state, *this, *model_)) {
    setObjectName("sidebarList");
    design::HeldKeys::shared(); // tells a held Space from a new press
    // Installing the model announces an empty selection; the state's selection is shown below instead.
    showingStateSelection_ = true;
    setModel(model_);
    showingStateSelection_ = false;
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list scrolls without showing a scroller.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, design::Color::windowBackground());
    setPalette(colors);

    connect(rowDrag_, &SidebarRowDrag::starting, this, &SidebarListView::dragStarting);

    connect(&state_, &AppState::selectedProcessIdChanged, this, &SidebarListView::stateSelectionChanged);
    connect(model_, &SidebarListModel::rowsRebuilt, this, &SidebarListView::rowsRebuilt);

    // Recorded before the first change arrives, so that stateSelectionChanged has a true old value
    // to compare with.
    lastSelectedId_ = state_.selectedProcessId();
    showStateSelection();
    // Created last, because it refers to the model and the delegate. Qt can call the resize,
    // scroll and geometry handlers before this point, which is why they test the pointer.
    labelField_ = new SeparatorLabelField(state_, *this, *model_, *delegate_);
}

// --- Selection ---

void SidebarListView::stateSelectionChanged() {
    // The old value is copied before it is overwritten, since skipSeparatorSelection needs both to
    // decide whether another row should be selected instead. The new one is stored before the
    // state is set again below, because that call re-enters this method and must find it as its
    // old value.
    const auto newValue = state_.selectedProcessId();
    const auto oldValue = lastSelectedId_;
    lastSelectedId_ = newValue;
    std::vector<SelectableRow> rows;
    rows.reserve(model_->rows().size());
    // The divider has no id and cannot be selected, so the skipping logic does not see it.
    for (const auto& row : model_->rows())
        if (!row.isDivider()) rows.push_back({row.uuid(), row.isSeparator()});
    if (auto instead = skipSeparatorSelection(rows, oldValue, newValue)) {
        state_.setSelectedProcessId(*instead); // runs this again, which then shows it
        return;
    }
    if (!applyingViewSelection_) {
        showStateSelection();
        return;
    }
    // The list is in the middle of its own selection change: it shows the state's once that is done.
    if (stateSelectionQueued_) return;
    // Several changes in one pass of the event loop share a single update. It reads the state when
    // it runs, so it shows the latest selection and not the one that queued it.
    stateSelectionQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        stateSelectionQueued_ = false;
        showStateSelection();
    });
}

// Moves the state's selection into the list. While the flag is set, selectionChanged does not
// write back, which would otherwise send the same selection round in a circle.
void SidebarListView::showStateSelection() {
    showingStateSelection_ = true;
    const auto& id = state_.selectedProcessId();
    // An id without a row is treated like no selection.
    const int row = id ? model_->rowOf(*id) : -1;
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index, QAbstractItemView::EnsureVisible);
    } else {
        // Only the selection is cleared; the current index stays, so the arrow keys go on from
        // where they were.
        selectionModel()->clearSelection();
    }
    showingStateSelection_ = false;
}

// The way from the list to the state. The base class runs first so that the view repaints the rows
// concerned, then the chosen row's id is stored; an empty selection stores none.
void SidebarListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (showingStateSelection_) return;
    const auto indexes = selectionModel()->selectedIndexes();
    std::optional<platform::Uuid> chosen;
    if (!indexes.isEmpty()) {
        const SidebarRow* row = model_->rowAt(indexes.front().row());
        if (!row || row->isDivider()) return;
        chosen = row->uuid();
    }
    // Setting the state calls stateSelectionChanged before this line returns. The flag makes it
    // put off changing the list, which is still inside its own selection change.
    applyingViewSelection_ = true;
    state_.setSelectedProcessId(chosen);
    applyingViewSelection_ = false;
}

void SidebarListView::rowsRebuilt() {
    // A model reset clears the view's selection, so it is taken from the state again. Rows may
    // also have moved under a resting pointer, and the label field's row may stand elsewhere.
    showStateSelection();
    updateHoverFromCursor();
    if (labelField_) labelField_->place();
}

// --- Keys ---

void SidebarListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // Space with Control, Alt or Meta is passed on for others to handle; with Shift it still
        // toggles.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            event->ignore();
            return;
        }
        // One action per press: a held key's repeats are taken and do nothing.
        event->accept();
        if (!design::HeldKeys::shared().isRepeat(*event)) toggleSelectedProcess(state_);
        return;
    }
    QListView::keyPressEvent(event);
}

// Keeps the keyboard off the divider. With a process in row 0, the divider in row 1 and a process
// in row 2, Down from row 0 starts looking at row 1 and lands on row 2. Up from row 0 finds
// nothing and stays.
QModelIndex SidebarListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const int count = model_->rowCount();
    auto usable = [&](int row) {
        const SidebarRow* at = model_->rowAt(row);
        return at && !at->isDivider();
    };
    auto down = [&](int from) {
        // The start is clamped, so a position before the first row or past the last is harmless,
        // and an empty list gives -1.
        for (int row = std::max(from, 0); row < count; ++row)
            if (usable(row)) return row;
        return -1;
    };
    auto up = [&](int from) {
        for (int row = std::min(from, count - 1); row >= 0; --row)
            if (usable(row)) return row;
        return -1;
    };
    const QModelIndex current = currentIndex();
    int row = -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = current.isValid() ? up(current.row() - 1) : up(count - 1); break;
    case MoveDown:
    case MoveNext: row = current.isValid() ? down(current.row() + 1) : down(0); break;
    case MoveHome: row = down(0); break;
    case MoveEnd: row = up(count - 1); break;
    default: {
        // Page steps and the other moves are worked out by Qt. If they end on the divider, the
        // next usable row below is taken, or the nearest above when there is none below.
        const QModelIndex moved = QListView::moveCursor(cursorAction, modifiers);
        if (!moved.isValid() || usable(moved.row())) return moved;
        row = down(moved.row());
        if (row < 0) row = up(moved.row());
        break;
    }
    }
    if (row < 0) return current;
    return model_->index(row);
}

// --- Pointer ---

void SidebarListView::setHoveredRow(int row) {
    // The divider and empty space both count as no hover, so the rest of the class need not tell
    // them apart.
    if (const SidebarRow* at = model_->rowAt(row); !at || at->isDivider()) row = -1;
    const int old = delegate_->hoveredRow();
    if (row == old) return;
    // The delegate must know the new row before the repaints, since it decides there which row
    // shows buttons. Both the row left and the row entered need one.
    delegate_->setHoveredRow(row);
    repaintRow(old);
    repaintRow(row);
}

void SidebarListView::updateHoverFromCursor() {
    // Where the pointer is now, not whether the list was last told it entered: X11 drops the crossings
    // made while a menu holds the pointer, so that flag can be stale after a menu.
    const QPoint global = QCursor::pos();
    const QPoint local = viewport()->mapFromGlobal(global);
    // Lying inside the rectangle is not enough, because another window or a popup may cover the
    // list there. A child of the viewport still counts as the list.
    QWidget* under = QApplication::widgetAt(global);
    const bool inside = viewport()->rect().contains(local) && under &&
                        (under == viewport() || viewport()->isAncestorOf(under));
    setHoveredRow(inside ? indexAt(local).row() : -1);
}

void SidebarListView::repaintRow(int row) {
    // The old hovered row may no longer exist after a rebuild, and -1 stands for none.
    if (row < 0 || row >= model_->rowCount()) return;
    viewport()->update(visualRect(model_->index(row)));
}

// Finds a button only in the row already marked as hovered, so callers on a press must update the
// hover first. The result carries the row's id besides its number, because the number may name
// another row by the time the button is released.
std::optional<SidebarListView::PressedButton> SidebarListView::buttonAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.row() != delegate_->hoveredRow()) return std::nullopt;
    const auto buttons = delegate_->buttonsOf(index.row());
    const auto rects = delegate_->buttonRectsOf(index.row(), visualRect(index));
    for (size_t i = 0; i < buttons.size() && i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return PressedButton{index.row(), static_cast<int>(i), static_cast<int>(buttons[i]),
                                 model_->rowAt(index.row())->uuid()};
    return std::nullopt;
}

void SidebarListView::pressButton(const PressedButton& pressed) {
    const SidebarRow* row = model_->rowAt(pressed.row);
    // The rows may have been rebuilt since the press; a row number that now belongs to another id
    // does nothing.
    if (!row || row->uuid() != pressed.id) return;
    switch (static_cast<HoverButton>(pressed.kind)) {
    case HoverButton::saveAsCommand: saveAsCommand(state_, row->entry); break;
    case HoverButton::restart: {
        // The pointer is copied out of the row because the state calls that follow can rebuild the
        // rows and leave `row` dangling. The other cases that copy the entry do so for the same
        // reason.
        const RunningProcessPtr entry = row->entry;
        state_.setSelectedProcessId(entry->id());
        state_.processManager().restartRunning(entry);
        break;
    }
    case HoverButton::stop: {
        const RunningProcessPtr entry = row->entry;
        state_.setSelectedProcessId(entry->id());
        state_.processManager().stop(entry);
        break;
    }
    case HoverButton::start: {
        const RunningProcessPtr entry = row->entry;
        state_.setSelectedProcessId(entry->id());
        state_.processManager().restart(entry);
        break;
    }
    case HoverButton::dismiss: {
        const RunningProcessPtr entry = row->entry;
        state_.processManager().removeProcess(entry);
        break;
    }
    case HoverButton::startGroup: startGroup(state_, row->separator.id); break;
    case HoverButton::stopGroup: state_.stopGroup(row->separator.id); break;
    }
}

void SidebarListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Each press starts afresh, so nothing is left over from one whose release did not arrive.
    dragRow_ = -1;
    pressedButton_.reset();
    // Only a left press selects; the secondary button opens the row's menu without selecting it.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Needed before buttonAt, which answers for the hovered row alone; a press may come without a
    // move before it, for example after scrolling.
    setHoveredRow(indexAt(pos).row());
    if (auto pressed = buttonAt(pos)) {
        // The press is only remembered and is kept from the base class, so pressing a button
        // neither selects the row nor arms a drag.
        pressedButton_ = pressed;
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    // A press on empty space or on the divider is swallowed, so it does not clear the selection.
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEnabled)) {
        event->accept();
        return;
    }
    // The drag is armed before the base class handles the press, which may select the row.
    pressPos_ = pos;
    dragRow_ = index.row();
    QListView::mousePressEvent(event);
}

void SidebarListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // While a button is held down the hover stays put, so the button does not vanish when the
    // pointer strays and the user can come back to it.
    if (!pressedButton_) setHoveredRow(indexAt(pos).row());
    if (event->buttons() & Qt::LeftButton) {
        // With a start distance of 10, a move of 6 across and 4 down is enough. The row is cleared
        // before the drag starts, so further moves of the same press cannot start another.
        if (dragRow_ >= 0 && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = dragRow_;
            dragRow_ = -1;
            rowDrag_->start(row);
        }
        // A held button never sweeps the selection over other rows.
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    dragRow_ = -1;
    if (pressedButton_) {
        // Copied and cleared before acting, so the action runs with no press pending.
        const PressedButton pressed = *pressedButton_;
        pressedButton_.reset();
        const auto now = buttonAt(pos);
        // Row, kind and id must all match the press. If a process ended in between and its stop
        // button became a start button, the release does nothing. The button's position in the row
        // is not compared, so a button that merely shifted still counts.
        if (now && now->row == pressed.row && now->kind == pressed.kind && now->id == pressed.id)
            pressButton(pressed);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SidebarListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on a hover button is a second press of it.
    if (event->button() != Qt::LeftButton || buttonAt(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEnabled)) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void SidebarListView::leaveEvent(QEvent* event) {
    setHoveredRow(-1);
    QListView::leaveEvent(event);
}

bool SidebarListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    // Only clears the hover; the event still goes on to the base class below.
    case QEvent::Leave: setHoveredRow(-1); break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto button = buttonAt(help->pos())) {
            const QModelIndex index = model_->index(button->row);
            const auto rects = delegate_->buttonRectsOf(button->row, visualRect(index));
            // The button's rectangle is handed over so that the tip disappears when the pointer
            // leaves that button, and the next button can show its own.
            QToolTip::showText(help->globalPos(), hoverButtonLook(static_cast<HoverButton>(button->kind)).tooltip,
                               viewport(), rects[static_cast<size_t>(button->button)]);
        } else {
            QToolTip::hideText();
        }
        // Reported as handled, so the base class does not look for a tooltip of the item.
        return true;
    }
    default: break;
    }
    return QListView::viewportEvent(event);
}

// --- Context menus ---

void SidebarListView::contextMenuEvent(QContextMenuEvent* event) {
    int row = -1;
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = indexAt(event->pos()).row();
    } else {
        // A menu asked for by keyboard belongs to the current row and opens at its centre. Without
        // a current row the number is -1 and no menu opens.
        row = currentIndex().row();
        if (row >= 0) global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    }
    openContextMenu(row, global);
    event->accept();
}

// Builds and opens the menu without waiting for a choice, and returns null for the divider or a
// missing row. The choice handlers hold copies of the entry, the terminals or the separator id,
// never the row pointer, because the rows can be rebuilt while the menu is open.
QMenu* SidebarListView::openContextMenu(int rowIndex, const QPoint& globalPos) {
    const SidebarRow* row = model_->rowAt(rowIndex);
    if (!row || row->isDivider()) return nullptr;
    QMenu* menu = nullptr;
    if (row->isProcess()) {
        const RunningProcessPtr entry = row->entry;
        const auto terminals = availableTerminals(state_);
        const auto entries = processMenuEntries(processMenuFacts(state_, *entry, terminals));
        menu = design::buildMenu(entries, this, [this, entry, terminals](const design::MenuEntry& chosen) {
            performProcessMenuAction(state_, entry, static_cast<ProcessMenuAction>(chosen.action), chosen.payload,
                                     terminals);
        });
    } else {
        const platform::Uuid id = row->separator.id;
        menu = design::buildMenu(separatorMenuEntries(), this, [this, id](const design::MenuEntry& chosen) {
            switch (static_cast<SeparatorMenuAction>(chosen.action)) {
            case SeparatorMenuAction::editLabel:
                labelField_->startOverFromLabel(id);
                state_.beginEditingSeparator(id);
                break;
            case SeparatorMenuAction::removeIcon: state_.setSeparatorIcon(id, std::nullopt); break;
            case SeparatorMenuAction::setIcon: state_.setSeparatorIcon(id, chosen.payload.toStdString()); break;
            case SeparatorMenuAction::deleteSeparator: state_.deleteSeparator(id); break;
            }
        });
    }
    menu->setObjectName(row->isProcess() ? "processMenu" : "separatorMenu");
    // The menu deletes itself on closing, so the returned pointer is good only while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Once the menu is gone (and its choice has acted) the hover follows the pointer again: the list
    // may hear of no Leave for a pointer that went on from the menu elsewhere.
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &SidebarListView::updateHoverFromCursor); });
    menu->popup(globalPos);
    lastContextMenu_ = menu;
    return menu;
}

// --- Dragging rows ---

int SidebarListView::dropRowAt(const QPoint& viewportPos) const {
    return rowDrag_->dropRowAt(viewportPos);
}

// The drag handlers from here to dropEvent do not call the base class. QListView's own drop
// indicator and scrolling at the edges therefore do not run, and the drag helper alone decides
// what happens.
void SidebarListView::dragEnterEvent(QDragEnterEvent* event) {
    rowDrag_->enter(event);
}

void SidebarListView::dragMoveEvent(QDragMoveEvent* event) {
    rowDrag_->move(event);
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent* event) {
    rowDrag_->leave(event);
}

void SidebarListView::dropEvent(QDropEvent* event) {
    rowDrag_->drop(event);
}

void SidebarListView::paintEvent(QPaintEvent* event) {
    // The rows are painted first, so the drop line lies on top of them.
    QListView::paintEvent(event);
    rowDrag_->paintDropLine();
}

// --- Keeping the label field over its row ---

void SidebarListView::scrollContentsBy(int dx, int dy) {
    // The base class comes first here and in the next two handlers, so the field is placed from
    // the rows' new positions and not their old ones.
    QListView::scrollContentsBy(dx, dy);
    if (labelField_) labelField_->place();
}

void SidebarListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (labelField_) labelField_->place();
}

void SidebarListView::updateGeometries() {
    QListView::updateGeometries();
    if (labelField_) labelField_->place();
}

} // namespace runyard::sidebar
