/*
 * Carries a row's drag from its start to its drop and fades a line in and out at the top edge of
 * the row under the pointer. Enter and move events find the row, overRow() notes it and
 * setDropTarget() starts the fade, whose steps repaint the strip that paintDropLine() fills. Three
 * ids keep this apart: the row the pointer is over, the row that should have the line, and the row
 * whose line is still drawn, which outlasts the second while fading out. The model decides whether
 * a drop is taken.
 */
#include "Runyard/sidebar/SidebarRowDrag.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "Runyard/design/Colors.h"
#include "Runyard/sidebar/DragPreview.h"
#include "Runyard/sidebar/SidebarListModel.h"

namespace runyard::sidebar {

namespace {

constexpr int dropLineFadeMs = 150;
constexpr int dragScrollMargin = 16;
constexpr int dragScrollStep = 8;

} // namespace

SidebarRowDrag::SidebarRowDrag(AppState& state, QListView& list, SidebarListModel& model)
    : QObject(&list), state_(state), list_(list), model_(model) {
    dropLineFade_.setDuration(dropLineFadeMs);
    dropLineFade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&dropLineFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dropLineOpacity_ = value.toReal();
        list_.viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
    });
    // This also runs after a fade in, where the target is still set and the line must stay. After
    // a fade out the strip is repainted before the id is dropped, because dropLineRect() is empty
    // without it.
    connect(&dropLineFade_, &QVariantAnimation::finished, this, [this] {
        if (dropTargetId_) return;
        list_.viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
        dropLineId_.reset();
    });
}

// Blocks in exec(), which keeps handling events while the drag runs, so nothing read from the
// model is used after it.
void SidebarRowDrag::start(int rowIndex) {
    const SidebarRow* row = model_.rowAt(rowIndex);
    if (!row || row->isDivider()) return;
    auto* drag = new QDrag(&list_);
    QMimeData* mime = model_.mimeData({model_.index(rowIndex)});
    const QString id = mime->text();
    drag->setMimeData(mime);
    const QPixmap preview = dragPreview(state_, *row, list_.devicePixelRatioF());
    if (!preview.isNull()) {
        drag->setPixmap(preview);
        // The hot spot is the preview's centre in logical pixels: a 400 by 56 pixmap at ratio 2
        // measures 200 by 28, giving (100, 14).
        const QSizeF size = preview.deviceIndependentSize();
        drag->setHotSpot(QPoint(int(size.width() / 2), int(size.height() / 2)));
    }
    emit starting(id);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

int SidebarRowDrag::dropRowAt(const QPoint& viewportPos) const {
    const QModelIndex index = list_.indexAt(viewportPos);
    const SidebarRow* row = index.isValid() ? model_.rowAt(index.row()) : nullptr;
    return row && !row->isDivider() ? index.row() : -1;
}

QModelIndex SidebarRowDrag::dropParent(int row) const {
    return row >= 0 ? model_.index(row) : QModelIndex();
}

// Rows are compared by id, so moving within one row returns early and does not restart the fade.
// Going from row A to B moves the target to B, and the last check then fails; going from A to no
// row leaves the target on A, and that check clears it.
void SidebarRowDrag::overRow(int rowIndex) {
    const SidebarRow* row = model_.rowAt(rowIndex);
    const std::optional<platform::Uuid> id = row ? std::optional(row->uuid()) : std::nullopt;
    if (id == dragOverId_) return;
    const auto left = dragOverId_;
    dragOverId_ = id;
    if (id) setDropTarget(id);
    // The row the drag left gives up the line only when it still has it.
    if (left && dropTargetId_ == left) setDropTarget(std::nullopt);
}

void SidebarRowDrag::leftRow() {
    const auto left = dragOverId_;
    dragOverId_.reset();
    if (left && dropTargetId_ == left) setDropTarget(std::nullopt);
}

// A fade begins at the current opacity, so one reversed at 0.4 continues from 0.4 without a jump.
void SidebarRowDrag::setDropTarget(const std::optional<platform::Uuid>& id) {
    if (id == dropTargetId_) return;
    dropTargetId_ = id;
    dropLineFade_.stop();
    if (id) {
        // For another row, the old strip is repainted while dropLineId_ still points to it, then
        // the new line starts from 0. Returning to a row whose line is still fading out skips this
        // and keeps its opacity.
        if (dropLineId_ != id) {
            list_.viewport()->update(dropLineRect().adjusted(-1, -1, 1, 1));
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

// Worked out anew on each call, so the line follows its row through scrolling and reordering. It
// is empty when no line is drawn or the model no longer finds the row.
QRect SidebarRowDrag::dropLineRect() const {
    const int row = dropLineId_ ? model_.rowOf(*dropLineId_) : -1;
    if (row < 0) return {};
    const QRect rect = list_.visualRect(model_.index(row));
    return QRect(rect.left() + 4, rect.top(), std::max(0, rect.width() - 8), 2);
}

// Scrolls one step per call, so only while move events arrive. In a viewport 300 high it scrolls
// up for y below 16 and down for y above 284; the scroll bar keeps the value in its range.
void SidebarRowDrag::autoScroll(const QPoint& pos) {
    QScrollBar* bar = list_.verticalScrollBar();
    if (pos.y() < dragScrollMargin)
        bar->setValue(bar->value() - dragScrollStep);
    else if (pos.y() > list_.viewport()->height() - dragScrollMargin)
        bar->setValue(bar->value() + dragScrollStep);
}

void SidebarRowDrag::enter(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    overRow(dropRowAt(event->position().toPoint()));
}

void SidebarRowDrag::move(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Scrolling comes first, so the row looked up next is the one under the pointer after the list
    // has moved.
    autoScroll(pos);
    const int row = dropRowAt(pos);
    overRow(row);
    // The pointer shows what the drop will do: the model is asked as the drop asks it.
    if (model_.canDropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, dropParent(row)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarRowDrag::leave(QDragLeaveEvent* event) {
    leftRow();
    event->accept();
}

void SidebarRowDrag::drop(QDropEvent* event) {
    const int row = dropRowAt(event->position().toPoint());
    dragOverId_.reset();
    // After every drop the line goes, once the drop has been handled.
    QTimer::singleShot(0, this, [this] { setDropTarget(std::nullopt); });
    // Row and column -1 mean a drop directly on the parent index. Off the rows or on the divider
    // that index is invalid, and the model still gives the answer.
    if (model_.dropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, dropParent(row)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarRowDrag::paintDropLine() {
    if (!dropLineId_ || dropLineOpacity_ <= 0) return;
    const QRect line = dropLineRect();
    if (line.isEmpty()) return;
    QPainter painter(list_.viewport());
    painter.setOpacity(dropLineOpacity_);
    painter.fillRect(line, design::Color::accentBlue());
}

} // namespace runyard::sidebar
