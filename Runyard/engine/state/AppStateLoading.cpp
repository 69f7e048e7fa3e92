// Start-up of the application state: opening the catalogue, listening for the tool's catalogue changes,
// loading the saved commands and the ad-hoc history, and restoring the previous session's sidebar as
// stopped entries. Also the reload after the tool changed the catalogue.
#include <QMetaObject>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/SessionRestore.h"
#include "Runyard/engine/state/ExternalChangeBridge.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

namespace {

void printLine(const char* what, const std::exception& error) {
    log::toOutput(log::catalogue(), std::string(what) + error.what());
}

} // namespace

std::unique_ptr<AppState> AppState::createForApplication(SettingsStore* settings) {
    SettingsStore& store = settings ? *settings : SettingsStore::shared();
    const StorageLocation location = store.storageLocation();
    auto manager = std::make_shared<CatalogueDatabase>(location, CatalogueDatabase::openDatabase(location));
    auto state = std::make_unique<AppState>(std::move(manager), &store);
    // A settings file that did not read is moved aside before anything can write over it, and the user
    // is told where it went once the main window is up.
    connect(&store, &SettingsStore::unreadableFileSetAside, state.get(),
            [target = state.get()](const QString& message) { target->setAlertError(AppError::storageError(message)); },
            Qt::QueuedConnection);
    connect(&store, &SettingsStore::settingsNotSaved, state.get(),
            [target = state.get()](const QString& message) { target->setAlertError(AppError::storageError(message)); },
            Qt::QueuedConnection);
    store.setAsideUnreadableFile();
    store.reportIfNotWritable();
    state->startObservingExternalChanges();
    // The catalogue is read on a thread of its own while the creator builds the windows; the load itself
    // runs once the creator has returned to the event loop.
    if (state->hasCatalogue()) state->sessionRestore_.beginReading(state->catalogueDatabase_);
    state->sharedStoresOpening_ = std::async(std::launch::async, &ProcessManager::openSharedStores);
    QMetaObject::invokeMethod(
        state.get(), [target = state.get()] { target->loadData(); }, Qt::QueuedConnection);
    return state;
}

void AppState::startObservingExternalChanges() {
    // The observer of the whole process is registered once; every state listens for itself.
    ExternalChangeBridge& bridge = ExternalChangeBridge::shared();
    bridge.startObserving();
    connect(&bridge, &ExternalChangeBridge::commandsChangedExternally, this,
            &AppState::refreshCommandsAfterExternalChange, Qt::UniqueConnection);
}

void AppState::loadData() {
    loadData(true);
}

void AppState::loadData(bool lookForOrphans) {
    try {
        // The reads begun at start-up serve the first load only.
        SessionRestore::StoredSession session = sessionRestore_.take(catalogueDatabase_);
        if (session.commands) setSavedCommands(std::move(*session.commands));
        if (session.adHocHistory) setAdHocHistory(std::move(*session.adHocHistory));
        if (session.sidebar) restoreSidebar(std::move(session.sidebar->first), session.sidebar->second);
        if (session.error) std::rethrow_exception(session.error);
    } catch (const std::exception& error) {
        printLine("Failed to load data: ", error);
        return;
    }
    if (lookForOrphans) processManager().detectOrphanedRuns();
}

void AppState::restoreSidebar(SidebarContents contents, const std::vector<SidebarOrderEntry>& order) {
    setSidebarSeparators(std::move(contents.separators));

    // The restored entries join the list in one change, so its observers rebuild once, not once an entry.
    const auto restored = SessionRestore::restoredEntries(contents.processes, savedCommands(), runningProcesses_);
    // The order goes first: the sidebar's rows are then laid out once, when the entries join.
    std::vector<platform::Uuid> ids;
    ids.reserve(order.size());
    for (const auto& row : order)
        ids.push_back(row.id);
    setSidebarItemOrder(std::move(ids));
    if (!restored.empty())
        modifyRunningProcesses([&](auto& list) { list.insert(list.end(), restored.begin(), restored.end()); });

    if (selectedProcessId_) return;
    for (const auto& item : sidebarItems()) {
        if (!item.isProcess()) continue;
        setSelectedProcessId(item.id());
        break;
    }
}

void AppState::refreshCommandsAfterExternalChange() {
    reloadCommandsFromCatalogue();
}

void AppState::reloadCommandsFromCatalogue() {
    if (!hasCatalogue()) return;
    // Read in turn with the app's own writes, so the list never goes back to a state before them.
    auto fresh = std::make_shared<std::vector<CommandConfig>>();
    catalogueWriter_->read(
        catalogueDatabase_, this,
        [fresh](db::Connection& connection) { *fresh = CatalogueDatabase::fetchCommands(connection); },
        [this, fresh](const std::optional<std::string>& failure) {
            if (failure) {
                log::toOutput(log::catalogue(), "Failed to refresh commands after an external change: " + *failure);
                return;
            }
            applyFreshCommands(*fresh);
        });
}

void AppState::applyFreshCommands(const std::vector<CommandConfig>& fresh) {
    if (fresh == savedCommands()) return;
    setSavedCommands(fresh);
    for (const auto& command : savedCommands())
        showCommandInEntries(command);
}

} // namespace runyard
