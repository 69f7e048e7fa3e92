#include "Runyard/integrations/UpdateManager.h"

#include <QMetaObject>
#include <QPointer>

#include "Runyard/engine/logging/Log.h"

namespace runyard {

void NoUpdater::setCanCheckHandler(std::function<void(bool)> handler) {
    if (handler) handler(false);
}

UpdateManager& UpdateManager::shared() {
    static UpdateManager* manager = new UpdateManager(std::make_unique<NoUpdater>());
    return *manager;
}

UpdateManager::UpdateManager(std::unique_ptr<Updater> updater, QObject* parent)
    : QObject(parent), updater_(std::move(updater)) {
    // Reports come from any thread; each is handed to the main thread. The updater drops the handler
    // before the manager goes (see the destructor), and a queued call to a deleted manager is dropped.
    updater_->setCanCheckHandler([this](bool canCheck) {
        QMetaObject::invokeMethod(
            this, [this, canCheck] { setCanCheckForUpdates(canCheck); }, Qt::QueuedConnection);
    });
    try {
        updater_->start();
    } catch (const std::exception& error) {
        log::toOutput(log::updates(), updater_->frameworkName().toStdString() + " updater failed to start: " + error.what());
    }
}

UpdateManager::~UpdateManager() {
    updater_->setCanCheckHandler({});
}

void UpdateManager::checkForUpdates() {
    if (canCheckForUpdates_) updater_->checkForUpdates();
}

void UpdateManager::setCanCheckForUpdates(bool value) {
    if (value == canCheckForUpdates_) return;
    canCheckForUpdates_ = value;
    emit canCheckForUpdatesChanged(value);
}

} // namespace runyard
