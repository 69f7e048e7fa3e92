/*
 * Listens on a notification socket through Qt's event loop: the observer owns the descriptor, the
 * notifier watches it, and each counted post is queued as one signal. Both are held from a
 * successful startObserving() until stopObserving().
 */
#include "Runyard/engine/state/ExternalChangeBridge.h"

#include "Runyard/engine/logging/Log.h"

namespace runyard {

ExternalChangeBridge& ExternalChangeBridge::shared() {
    static ExternalChangeBridge* bridge = new ExternalChangeBridge();
    return *bridge;
}

ExternalChangeBridge::ExternalChangeBridge(std::string notificationName, QObject* parent)
    : QObject(parent), name_(std::move(notificationName)) {}

ExternalChangeBridge::~ExternalChangeBridge() = default;

void ExternalChangeBridge::stopObserving() {
    // The notifier goes first, because it watches the observer's descriptor and must not outlive
    // it.
    notifier_.reset();
    observer_.reset(); // removes the socket
}

bool ExternalChangeBridge::startObserving() {
    if (notifier_) return true;
    // Held locally until it proves valid, so a failed start leaves both members empty and a later
    // call tries again.
    auto observer = std::make_unique<platform::NotificationObserver>(name_);
    if (!observer->isValid()) {
        log::toOutput(log::catalogue(), "Failed to observe external catalogue changes: cannot listen for " + name_);
        return false;
    }
    observer_ = std::move(observer);
    notifier_ = std::make_unique<QSocketNotifier>(observer_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    return true;
}

void ExternalChangeBridge::onReadable() {
    int posts = observer_->drain();
    // Each post becomes its own event, posted through the main event loop in arrival order.
    for (int i = 0; i < posts; ++i)
        QMetaObject::invokeMethod(
            this, [this] { emit commandsChangedExternally(); }, Qt::QueuedConnection);
}

} // namespace runyard
