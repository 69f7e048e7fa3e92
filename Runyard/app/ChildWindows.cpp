/*
 * Ties secondary windows to the main window by filtering its events. attach() records a window and
 * makes it transient for the main one; each later move of the main window is measured against the
 * last known position and applied to the visible children. Hiding or closing the main window
 * clears the list.
 */
#include "Runyard/app/ChildWindows.h"

#include <QEvent>
#include <QWindow>
#include <algorithm>

namespace runyard {

ChildWindows::ChildWindows(QWidget* mainWindow, QObject* parent) : QObject(parent), main_(mainWindow) {
    if (main_) main_->installEventFilter(this);
}

void ChildWindows::attach(QWidget* window) {
    if (!window || !main_ || !main_->isVisible() || isAttached(window)) return;
    children_.erase(std::remove(children_.begin(), children_.end(), nullptr), children_.end());
    // The starting point is taken with the first child, so the next move counts from where the
    // main window is now.
    if (children_.empty()) lastPosition_ = main_->pos();
    children_.emplace_back(window);
    // Kept in front of the main window by the window manager.
    window->winId();
    // winId() above forces the native window into being; before a first show there may be no
    // handle to set a parent on.
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(main_->windowHandle());
}

void ChildWindows::detachAll() {
    for (const auto& child : children_)
        if (child && child->windowHandle()) child->windowHandle()->setTransientParent(nullptr);
    children_.clear();
}

bool ChildWindows::isAttached(const QWidget* window) const {
    return std::any_of(children_.begin(), children_.end(), [window](const auto& child) { return child == window; });
}

bool ChildWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_) {
        switch (event->type()) {
        case QEvent::Move: mainWindowMoved(); break;
        case QEvent::Hide:
        case QEvent::Close: detachAll(); break;
        default: break;
        }
    }
    return false;
}

void ChildWindows::mainWindowMoved() {
    const QPoint position = main_->pos();
    // A move from (100, 80) to (130, 70) gives (30, -10), so a child at (250, 200) goes to (280,
    // 190) and keeps its offset.
    const QPoint delta = position - lastPosition_;
    lastPosition_ = position;
    if (delta.isNull()) return;
    for (const auto& child : children_)
        if (child && child->isVisible()) child->move(child->pos() + delta);
}

} // namespace runyard
