/*
 * Applies the stored sidebar width to the splitter and writes user moves back at a limited rate. A
 * move puts its clamped width in pending_; write() stores it at once, from the timer, or when the
 * mouse is released.
 */
#include "Runyard/app/SidebarDivider.h"

#include <QEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <algorithm>
#include <cmath>

#include "Runyard/engine/settings/SettingsStore.h"

namespace runyard {

SidebarDivider::SidebarDivider(QSplitter* splitter, SettingsStore& settings, QObject* parent)
    : QObject(parent), splitter_(splitter), settings_(settings) {
    pendingWrite_.setSingleShot(true);
    connect(&pendingWrite_, &QTimer::timeout, this, &SidebarDivider::write);
    // splitterMoved comes only from the user's drags (and keyboard moves), never from setSizes().
    connect(splitter, &QSplitter::splitterMoved, this, [this](int position, int) { userMoved(position); });
    // Handle 1 lies between the first two widgets; it receives the release that ends a drag.
    if (splitter->count() > 1) splitter->handle(1)->installEventFilter(this);
}

std::optional<int> SidebarDivider::widthFor(std::optional<double> stored) {
    if (!stored || !std::isfinite(*stored)) return std::nullopt;
    // For example, 500 gives 280, 100 gives 180, and 219.7 is cut to 219.
    return static_cast<int>(std::clamp(*stored, double(minimumWidth), double(maximumWidth)));
}

void SidebarDivider::restore() {
    if (!splitter_ || splitter_->count() < 2) return;
    const std::optional<int> width = widthFor(settings_.sidebarWidth());
    if (!width) return;
    QList<int> sizes = splitter_->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    // Sizes can add up to zero before the splitter is laid out, so its own width stands in.
    if (total <= 0) total = splitter_->width();
    splitter_->setSizes({*width, std::max(0, total - *width)});
}

void SidebarDivider::userMoved(int position) {
    if (!splitter_ || position <= 0) return; // a collapsed sidebar is never stored
    pending_ = std::clamp(splitter_->sizes().value(0, position), minimumWidth, maximumWidth);
    if (!sinceWrite_.isValid() || sinceWrite_.elapsed() >= writeInterval) {
        write();
    } else if (!pendingWrite_.isActive()) {
        // After a write at 0 ms, a move at 100 ms starts the timer for 150 ms; later moves only
        // replace pending_.
        pendingWrite_.start(std::max<int>(0, writeInterval - int(sinceWrite_.elapsed())));
    }
}

void SidebarDivider::write() {
    pendingWrite_.stop();
    // A click on the handle without a move has nothing to store.
    if (!pending_) return;
    settings_.setSidebarWidth(*pending_);
    pending_.reset();
    sinceWrite_.restart();
}

bool SidebarDivider::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) write();
    return false;
}

} // namespace runyard
