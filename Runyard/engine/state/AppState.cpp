#include "Runyard/engine/state/AppState.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Runyard/engine/state/ObservableProperty.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

namespace {

void printFailure(const char* what, const std::exception& error) {
    std::printf("%s%s\n", what, error.what());
    std::fflush(stdout);
}

bool sameIds(const std::vector<RunningProcessPtr>& a, const std::vector<RunningProcessPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RunningProcessPtr& x, const RunningProcessPtr& y) {
                          if (!x || !y) return x == y;
                          return x->id() == y->id();
                      });
}

} // namespace

AppState::AppState(std::shared_ptr<DatabaseManager> databaseManager, SettingsStore* settings, QObject* parent)
    : QObject(parent), databaseManager_(std::move(databaseManager)),
      settingsStore_(settings ? settings : &SettingsStore::shared()) {
    if (!databaseManager_)
        databaseManager_ = std::make_shared<DatabaseManager>(settingsStore_->storageLocation(), nullptr);
}

AppState::~AppState() {
    // The engine goes first: it still reaches the entries while it ends their children.
    processManager_.reset();
}

// --- Lists ---

void AppState::setSavedCommands(std::vector<CommandConfig> value) {
    if (assignIfChanged(savedCommands_, std::move(value))) emit savedCommandsChanged();
}
void AppState::modifySavedCommands(const std::function<void(std::vector<CommandConfig>&)>& change) {
    change(savedCommands_);
    emit savedCommandsChanged();
}

void AppState::setRunningProcesses(std::vector<RunningProcessPtr> value) {
    if (sameIds(runningProcesses_, value)) {
        runningProcesses_ = std::move(value);
        return;
    }
    runningProcesses_ = std::move(value);
    emit runningProcessesChanged();
}
void AppState::modifyRunningProcesses(const std::function<void(std::vector<RunningProcessPtr>&)>& change) {
    change(runningProcesses_);
    emit runningProcessesChanged();
}
RunningProcessPtr AppState::process(const platform::Uuid& id) const {
    for (const auto& entry : runningProcesses_)
        if (entry->id() == id) return entry;
    return nullptr;
}

void AppState::setSidebarSeparators(std::vector<SidebarSeparator> value) {
    if (assignIfChanged(sidebarSeparators_, std::move(value))) emit sidebarSeparatorsChanged();
}
void AppState::modifySidebarSeparators(const std::function<void(std::vector<SidebarSeparator>&)>& change) {
    change(sidebarSeparators_);
    emit sidebarSeparatorsChanged();
}

void AppState::setSidebarItemOrder(std::vector<platform::Uuid> value) {
    if (assignIfChanged(sidebarItemOrder_, std::move(value))) emit sidebarItemOrderChanged();
}
void AppState::modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change) {
    change(sidebarItemOrder_);
    emit sidebarItemOrderChanged();
}

void AppState::setAdHocHistory(std::vector<AdHocHistoryEntry> value) {
    if (assignIfChanged(adHocHistory_, std::move(value))) emit adHocHistoryChanged();
}
void AppState::modifyAdHocHistory(const std::function<void(std::vector<AdHocHistoryEntry>&)>& change) {
    change(adHocHistory_);
    emit adHocHistoryChanged();
}

void AppState::setRecoveredOrphans(std::vector<std::string> value) {
    if (assignIfChanged(recoveredOrphans_, std::move(value))) emit recoveredOrphansChanged();
}

// --- Plain values ---

void AppState::setEditingSeparatorId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(editingSeparatorId_, value)) emit editingSeparatorIdChanged();
}
void AppState::setSelectedProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(selectedProcessId_, value)) emit selectedProcessIdChanged();
}
void AppState::setCommandPaletteVisible(bool value) {
    if (assignIfChanged(isCommandPaletteVisible_, value)) emit isCommandPaletteVisibleChanged();
}
void AppState::setCommandEditorVisible(bool value) {
    if (assignIfChanged(isCommandEditorVisible_, value)) emit isCommandEditorVisibleChanged();
}
void AppState::setCommandBeingEdited(const std::optional<CommandConfig>& value) {
    if (assignIfChanged(commandBeingEdited_, value)) emit commandBeingEditedChanged();
}
void AppState::setShowQuitConfirmation(bool value) {
    if (assignIfChanged(showQuitConfirmation_, value)) emit showQuitConfirmationChanged();
}
void AppState::setSearchQuery(const QString& value) {
    if (assignIfChanged(searchQuery_, value)) emit searchQueryChanged();
}
void AppState::setShouldOpenOutputSearch(bool value) {
    if (assignIfChanged(shouldOpenOutputSearch_, value)) emit shouldOpenOutputSearchChanged();
}
void AppState::setShouldFindNext(bool value) {
    if (assignIfChanged(shouldFindNext_, value)) emit shouldFindNextChanged();
}
void AppState::setShouldFindPrevious(bool value) {
    if (assignIfChanged(shouldFindPrevious_, value)) emit shouldFindPreviousChanged();
}
void AppState::setAlertError(const std::optional<AppError>& value) {
    alertError_ = value;
    emit alertErrorChanged();
}
void AppState::setPendingAdHocProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(pendingAdHocProcessId_, value)) emit pendingAdHocProcessIdChanged();
}
void AppState::setDatabaseManager(std::shared_ptr<DatabaseManager> value) {
    if (databaseManager_ == value) return;
    databaseManager_ = std::move(value);
    emit databaseManagerChanged();
}

ProcessManager& AppState::processManager() {
    if (!processManager_) {
        processManager_ = std::make_unique<ProcessManager>(this);
        emit processManagerChanged();
    }
    return *processManager_;
}

void AppState::setProcessManager(std::unique_ptr<ProcessManager> manager) {
    processManager_ = std::move(manager);
    emit processManagerChanged();
}

// --- Operations ---

void AppState::appendProcess(const RunningProcessPtr& entry) {
    modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
    modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
    setSelectedProcessId(entry->id());
    persistSidebarState();
}

void AppState::persistSidebarState() {
    std::vector<SidebarProcess> rows;
    std::set<platform::Uuid> adHocIds;
    for (const auto& entry : runningProcesses_) {
        if (entry->isAdHoc()) {
            adHocIds.insert(entry->id());
            continue;
        }
        rows.push_back(SidebarProcess::fromEntry(entry, 0));
    }
    std::vector<platform::Uuid> order;
    if (!sidebarItemOrder_.empty()) {
        for (const auto& id : sidebarItemOrder_)
            if (!adHocIds.count(id)) order.push_back(id);
    } else {
        for (const auto& row : rows)
            order.push_back(row.id);
        for (const auto& separator : sidebarSeparators_)
            order.push_back(separator.id);
    }
    if (!databaseManager_ || !databaseManager_->dbQueue()) return;
    try {
        databaseManager_->write([&](db::Connection& connection) {
            CatalogueDatabase::saveSidebarItems(connection, rows, sidebarSeparators_, order);
        });
    } catch (const std::exception& error) {
        printFailure("Failed to persist sidebar state: ", error);
    }
}

void AppState::updateLastRunTime(const CommandConfig& config) {
    if (databaseManager_ && databaseManager_->dbQueue()) {
        try {
            const auto time = platform::now();
            databaseManager_->write([&](db::Connection& connection) {
                CatalogueDatabase::updateLastRunAt(connection, time, config.id);
            });
        } catch (const std::exception& error) {
            printFailure("Failed to update last run time: ", error);
            return;
        }
    }
    auto it = std::find_if(savedCommands_.begin(), savedCommands_.end(),
                           [&](const CommandConfig& command) { return command.id == config.id; });
    if (it == savedCommands_.end()) return;
    const auto index = it - savedCommands_.begin();
    modifySavedCommands([&](auto& list) { list[index].lastRunAt = platform::now(); });
}

void AppState::recordAdHocHistory(const std::string& command, const std::string& workingDirectory) {
    try {
        if (!databaseManager_ || !databaseManager_->dbQueue())
            throw DatabaseManagerError(DatabaseManagerError::Kind::notInitialized);
        AdHocHistoryEntry recorded = databaseManager_->write([&](db::Connection& connection) {
            return AdHocHistoryEntry::recordRun(connection, command, workingDirectory);
        });
        modifyAdHocHistory([&](auto& list) {
            auto it =
                std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == recorded.id; });
            if (it != list.end())
                *it = recorded;
            else
                list.insert(list.begin(), recorded);
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.lastRunAt > b.lastRunAt; });
        });
        databaseManager_->write([&](db::Connection& connection) {
            AdHocHistoryEntry::trim(connection, AdHocHistoryEntry::historyLimit);
        });
        if (static_cast<int64_t>(adHocHistory_.size()) > AdHocHistoryEntry::historyLimit) {
            auto trimmed = adHocHistory_;
            trimmed.resize(static_cast<size_t>(AdHocHistoryEntry::historyLimit));
            setAdHocHistory(std::move(trimmed));
        }
    } catch (const std::exception& error) {
        printFailure("Failed to record ad-hoc history: ", error);
    }
}

std::string AppState::uniqueDisplayName(const CommandConfig& config) const {
    std::set<std::string> names;
    for (const auto& entry : runningProcesses_)
        names.insert(entry->displayName());
    if (!names.count(config.name)) return config.name;
    for (int n = 2;; ++n) {
        std::string candidate = config.name + " (" + std::to_string(n) + ")";
        if (!names.count(candidate)) return candidate;
    }
}

void AppState::recordRecoveredOrphans(const std::vector<RuntimeInstance>& instances) {
    if (instances.empty()) return;
    std::vector<std::string> names;
    std::string joined;
    for (const auto& instance : instances) {
        names.push_back(instance.displayName);
        if (!joined.empty()) joined += ", ";
        joined += instance.displayName;
    }
    setRecoveredOrphans(std::move(names));
    std::printf(
        "⚠️ Runtime registry: %zu orphaned app process(es) survived a prior session and are still "
        "running: %s\n",
        instances.size(), joined.c_str());
    std::fflush(stdout);
}

uint64_t AppState::totalMemoryUsage() const {
    uint64_t total = 0;
    for (const auto& entry : runningProcesses_)
        if (entry->status().isActive()) total += entry->memoryUsageBytes();
    return total;
}

QString AppState::quitConfirmationMessage() {
    const auto names = processManager().runningAppProcessNames();
    QString joined;
    for (const auto& name : names) {
        if (!joined.isEmpty()) joined += QStringLiteral(", ");
        joined += QString::fromStdString(name);
    }
    return QString::number(names.size()) + QStringLiteral(" command(s) are still running: ") + joined +
           QStringLiteral(". Quitting will terminate these processes.");
}

} // namespace runyard
