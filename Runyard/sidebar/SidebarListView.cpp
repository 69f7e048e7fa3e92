#include "Runyard/sidebar/SidebarListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "Runyard/design/Colors.h"
#include "Runyard/design/input/HeldKeys.h"
#include "Runyard/design/menus/MenuBuilder.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/sidebar/DragPreview.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SelectionSkipping.h"
#include "Runyard/sidebar/SeparatorLabelEditor.h"
#include "Runyard/sidebar/SeparatorMenuEntries.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "Runyard/sidebar/SidebarListModel.h"

namespace runyard::sidebar {

namespace {

constexpr int dropLineFadeMs = 150;
constexpr int dragScrollMargin = 16;
constexpr int dragScrollStep = 8;

// What a committed label becomes: trimmed of blanks and line breaks at both ends; empty gives the
// default label.
std::string committedLabel(const QString& typed) {
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? std::string("Category") : trimmed.toStdString();
}

} // namespace

SidebarListView::SidebarListView(AppState& state, QWidget* parent)
    : QListView(parent), state_(state), model_(new SidebarListModel(state, this)),
      delegate_(new SidebarDelegate(state, *model_, this)) {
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
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, design::Color::windowBackground());
    setPalette(colors);

    dropLineFade_.setDuration(dropLineFadeMs);
    dropLineFade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&dropLineFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dropLineOpacity_ = value.toReal();
        viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
    });
    connect(&dropLineFade_, &QVariantAnimation::finished, this, [this] {
        if (dropTargetId_) return;
        viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
        dropLineId_.reset();
    });

    connect(&state_, &AppState::selectedProcessIdChanged, this, &SidebarListView::stateSelectionChanged);
    connect(&state_, &AppState::editingSeparatorIdChanged, this, &SidebarListView::editingSeparatorChanged);
    connect(model_, &SidebarListModel::rowsRebuilt, this, &SidebarListView::rowsRebuilt);

    lastSelectedId_ = state_.selectedProcessId();
    showStateSelection();
    if (state_.editingSeparatorId()) openEditor(*state_.editingSeparatorId());
}

SeparatorLabelEditor* SidebarListView::labelEditor() const {
    return editedSeparatorId_ ? editor_ : nullptr;
}

// --- Selection ---

void SidebarListView::stateSelectionChanged() {
    const auto newValue = state_.selectedProcessId();
    const auto oldValue = lastSelectedId_;
    lastSelectedId_ = newValue;
    std::vector<SelectableRow> rows;
    rows.reserve(model_->rows().size());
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
    stateSelectionQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        stateSelectionQueued_ = false;
        showStateSelection();
    });
}

void SidebarListView::showStateSelection() {
    showingStateSelection_ = true;
    const auto& id = state_.selectedProcessId();
    const int row = id ? model_->rowOf(*id) : -1;
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index, QAbstractItemView::EnsureVisible);
    } else {
        selectionModel()->clearSelection();
    }
    showingStateSelection_ = false;
}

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
    applyingViewSelection_ = true;
    state_.setSelectedProcessId(chosen);
    applyingViewSelection_ = false;
}

void SidebarListView::rowsRebuilt() {
    showStateSelection();
    updateHoverFromCursor();
    placeEditor();
}

// --- Keys ---

void SidebarListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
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

QModelIndex SidebarListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const int count = model_->rowCount();
    auto usable = [&](int row) {
        const SidebarRow* at = model_->rowAt(row);
        return at && !at->isDivider();
    };
    auto down = [&](int from) {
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
    if (const SidebarRow* at = model_->rowAt(row); !at || at->isDivider()) row = -1;
    const int old = delegate_->hoveredRow();
    if (row == old) return;
    delegate_->setHoveredRow(row);
    repaintRow(old);
    repaintRow(row);
}

void SidebarListView::updateHoverFromCursor() {
    // Where the pointer is now, not whether the list was last told it entered: X11 drops the crossings
    // made while a menu holds the pointer, so that flag can be stale after a menu.
    const QPoint global = QCursor::pos();
    const QPoint local = viewport()->mapFromGlobal(global);
    QWidget* under = QApplication::widgetAt(global);
    const bool inside = viewport()->rect().contains(local) && under &&
                        (under == viewport() || viewport()->isAncestorOf(under));
    setHoveredRow(inside ? indexAt(local).row() : -1);
}

void SidebarListView::repaintRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    viewport()->update(visualRect(model_->index(row)));
}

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
    if (!row || row->uuid() != pressed.id) return;
    switch (static_cast<HoverButton>(pressed.kind)) {
    case HoverButton::saveAsCommand: saveAsCommand(state_, row->entry); break;
    case HoverButton::restart: {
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
    dragRow_ = -1;
    pressedButton_.reset();
    // Only a left press selects; the secondary button opens the row's menu without selecting it.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setHoveredRow(indexAt(pos).row());
    if (auto pressed = buttonAt(pos)) {
        pressedButton_ = pressed;
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEnabled)) {
        event->accept();
        return;
    }
    pressPos_ = pos;
    dragRow_ = index.row();
    QListView::mousePressEvent(event);
}

void SidebarListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!pressedButton_) setHoveredRow(indexAt(pos).row());
    if (event->buttons() & Qt::LeftButton) {
        if (dragRow_ >= 0 && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = dragRow_;
            dragRow_ = -1;
            startRowDrag(row);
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
        const PressedButton pressed = *pressedButton_;
        pressedButton_.reset();
        const auto now = buttonAt(pos);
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
    case QEvent::Leave: setHoveredRow(-1); break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto button = buttonAt(help->pos())) {
            const QModelIndex index = model_->index(button->row);
            const auto rects = delegate_->buttonRectsOf(button->row, visualRect(index));
            QToolTip::showText(help->globalPos(), hoverButtonLook(static_cast<HoverButton>(button->kind)).tooltip,
                               viewport(), rects[static_cast<size_t>(button->button)]);
        } else {
            QToolTip::hideText();
        }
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
        row = currentIndex().row();
        if (row >= 0) global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    }
    openContextMenu(row, global);
    event->accept();
}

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
                // Editing this separator already: the field starts over from the label.
                if (editedSeparatorId_ == id)
                    if (auto separator = state_.separator(id))
                        editor_->setText(QString::fromStdString(separator->label));
                state_.beginEditingSeparator(id);
                break;
            case SeparatorMenuAction::removeIcon: state_.setSeparatorIcon(id, std::nullopt); break;
            case SeparatorMenuAction::setIcon: state_.setSeparatorIcon(id, chosen.payload.toStdString()); break;
            case SeparatorMenuAction::deleteSeparator: state_.deleteSeparator(id); break;
            }
        });
    }
    menu->setObjectName(row->isProcess() ? "processMenu" : "separatorMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Once the menu is gone (and its choice has acted) the hover follows the pointer again: the list
    // may hear of no Leave for a pointer that went on from the menu elsewhere.
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &SidebarListView::updateHoverFromCursor); });
    menu->popup(globalPos);
    lastContextMenu_ = menu;
    return menu;
}

// --- Dragging rows ---

QMimeData* SidebarListView::dragMimeData(int row) const {
    auto* mime = new QMimeData;
    mime->setText(model_->data(model_->index(row), SidebarListModel::DragIdRole).toString());
    return mime;
}

void SidebarListView::startRowDrag(int rowIndex) {
    const SidebarRow* row = model_->rowAt(rowIndex);
    if (!row || row->isDivider()) return;
    auto* drag = new QDrag(this);
    QMimeData* mime = dragMimeData(rowIndex);
    const QString id = mime->text();
    drag->setMimeData(mime);
    const QPixmap preview = dragPreview(state_, *row, devicePixelRatioF());
    if (!preview.isNull()) {
        drag->setPixmap(preview);
        const QSizeF size = preview.deviceIndependentSize();
        drag->setHotSpot(QPoint(int(size.width() / 2), int(size.height() / 2)));
    }
    emit dragStarting(id);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

int SidebarListView::dropRowAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    const SidebarRow* row = index.isValid() ? model_->rowAt(index.row()) : nullptr;
    return row && !row->isDivider() ? index.row() : -1;
}

void SidebarListView::dragOverRow(int rowIndex) {
    const SidebarRow* row = model_->rowAt(rowIndex);
    const std::optional<platform::Uuid> id = row ? std::optional(row->uuid()) : std::nullopt;
    if (id == dragOverId_) return;
    const auto left = dragOverId_;
    dragOverId_ = id;
    if (id) setDropTarget(id);
    // The row the drag left gives up the line only when it still has it.
    if (left && dropTargetId_ == left) setDropTarget(std::nullopt);
}

void SidebarListView::dragLeftRow() {
    const auto left = dragOverId_;
    dragOverId_.reset();
    if (left && dropTargetId_ == left) setDropTarget(std::nullopt);
}

void SidebarListView::setDropTarget(const std::optional<platform::Uuid>& id) {
    if (id == dropTargetId_) return;
    dropTargetId_ = id;
    dropLineFade_.stop();
    if (id) {
        if (dropLineId_ != id) {
            viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
            dropLineId_ = id;
            dropLineOpacity_ = 0;
        }
        dropLineFade_.setStartValue(dropLineOpacity_);
        dropLineFade_.setEndValue(1.0);
    } else {
        dropLineFade_.setStartValue(dropLineOpacity_);
        dropLineFade_.setEndValue(0.0);
    }
    dropLineFade_.start();
}

QRect SidebarListView::dropLineRect() const {
    const int row = dropLineId_ ? model_->rowOf(*dropLineId_) : -1;
    if (row < 0) return {};
    const QRect rect = visualRect(model_->index(row));
    return QRect(rect.left() + 4, rect.top(), std::max(0, rect.width() - 8), 2);
}

void SidebarListView::autoScrollForDrag(const QPoint& pos) {
    QScrollBar* bar = verticalScrollBar();
    if (pos.y() < dragScrollMargin)
        bar->setValue(bar->value() - dragScrollStep);
    else if (pos.y() > viewport()->height() - dragScrollMargin)
        bar->setValue(bar->value() + dragScrollStep);
}

void SidebarListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragOverRow(dropRowAt(event->position().toPoint()));
}

void SidebarListView::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    autoScrollForDrag(pos);
    const int row = dropRowAt(pos);
    dragOverRow(row);
    if (row >= 0 && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent* event) {
    dragLeftRow();
    event->accept();
}

void SidebarListView::dropEvent(QDropEvent* event) {
    const int row = dropRowAt(event->position().toPoint());
    const SidebarRow* at = model_->rowAt(row);
    const std::optional<platform::Uuid> target = at ? std::optional(at->uuid()) : std::nullopt;
    dragOverId_.reset();
    // After every drop the line goes, once the drop has been handled.
    QTimer::singleShot(0, this, [this] { setDropTarget(std::nullopt); });
    const QString text = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    if (handleDrop(text, target))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool SidebarListView::handleDrop(const QString& text, const std::optional<platform::Uuid>& target) {
    if (text.isEmpty() || !target) return false;
    const auto parsed = parseSidebarDragID(text.toStdString());
    if (!parsed) return false;
    const platform::Uuid moved = parsed->second;
    if (moved == *target) return false;
    // Only rows the list shows can be moved (an id of a deleted or foreign row is refused).
    if (model_->rowOf(moved) < 0 || model_->rowOf(*target) < 0) return false;
    const auto& order = state_.sidebarItemOrder();
    const bool ordered = std::find(order.begin(), order.end(), moved) != order.end() &&
                         std::find(order.begin(), order.end(), *target) != order.end();
    // A row that the stored order lacks would not move: the order first becomes the rows as shown.
    if (!ordered) state_.setSidebarItemOrder(selectableIds(model_->rows()));
    state_.moveSidebarItem(moved, *target);
    return true;
}

void SidebarListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!dropLineId_ || dropLineOpacity_ <= 0) return;
    const QRect line = dropLineRect();
    if (line.isEmpty()) return;
    QPainter painter(viewport());
    painter.setOpacity(dropLineOpacity_);
    painter.fillRect(line, design::Color::accentBlue());
}

// --- The label field ---

void SidebarListView::editingSeparatorChanged() {
    const auto now = state_.editingSeparatorId();
    if (editedSeparatorId_ && editedSeparatorId_ != now) {
        // Editing ended elsewhere: the typed label is kept, unless the separator is gone.
        const platform::Uuid id = *editedSeparatorId_;
        const QString typed = editor_->text();
        closeEditor();
        if (state_.separator(id)) state_.renameSeparator(id, committedLabel(typed));
    }
    if (now && now != editedSeparatorId_ && state_.editingSeparatorId() == now) openEditor(*now);
}

SeparatorLabelEditor* SidebarListView::ensureEditor() {
    // Made at the first edit: most sessions never rename a separator.
    if (editor_) return editor_;
    editor_ = new SeparatorLabelEditor(viewport());
    editor_->hide();
    connect(editor_, &SeparatorLabelEditor::commitRequested, this, &SidebarListView::commitEditor);
    connect(editor_, &SeparatorLabelEditor::cancelRequested, this, &SidebarListView::cancelEditor);
    connect(editor_, &QLineEdit::textChanged, this, [this](const QString& text) {
        delegate_->setEditingText(text);
        placeEditor();
    });
    return editor_;
}

void SidebarListView::openEditor(const platform::Uuid& id) {
    const int rowIndex = model_->rowOf(id);
    const SidebarRow* row = model_->rowAt(rowIndex);
    if (!row || !row->isSeparator()) return;
    ensureEditor();
    editedSeparatorId_ = id;
    const QString label = QString::fromStdString(row->separator.label);
    editor_->setText(label);
    editor_->setModified(false);
    delegate_->setEditingText(label);
    editor_->show();
    placeEditor();
    repaintRow(rowIndex);
    QTimer::singleShot(labelFocusDelayMs, editor_, [this, id] {
        // Editing may have ended, or moved to another separator, in the meantime.
        if (editedSeparatorId_ != id || state_.editingSeparatorId() != id) return;
        if (!editor_->isModified())
            if (auto separator = state_.separator(id)) editor_->setText(QString::fromStdString(separator->label));
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->selectAll();
    });
}

void SidebarListView::placeEditor() {
    if (!editedSeparatorId_) return;
    const int rowIndex = model_->rowOf(*editedSeparatorId_);
    const SidebarRow* row = model_->rowAt(rowIndex);
    if (!row) {
        editor_->hide();
        return;
    }
    const QRect rowRect = visualRect(model_->index(rowIndex));
    editor_->setGeometry(delegate_->editorRect(*row, rowRect, editor_->text()));
    if (!editor_->isVisible()) editor_->show();
    repaintRow(rowIndex);
}

void SidebarListView::closeEditor() {
    if (!editedSeparatorId_) return;
    const platform::Uuid id = *editedSeparatorId_;
    editedSeparatorId_.reset();
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    repaintRow(model_->rowOf(id));
}

void SidebarListView::commitEditor() {
    if (!editedSeparatorId_) return;
    const platform::Uuid id = *editedSeparatorId_;
    const QString typed = editor_->text();
    closeEditor();
    state_.renameSeparator(id, committedLabel(typed));
    state_.setEditingSeparatorId(std::nullopt);
}

void SidebarListView::cancelEditor() {
    if (!editedSeparatorId_) return;
    closeEditor();
    state_.setEditingSeparatorId(std::nullopt);
}

void SidebarListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeEditor();
}

void SidebarListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeEditor();
}

void SidebarListView::updateGeometries() {
    QListView::updateGeometries();
    placeEditor();
}

} // namespace runyard::sidebar
