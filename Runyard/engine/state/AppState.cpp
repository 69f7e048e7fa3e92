/*
 * Holds the state that the windows share and announces its changes as Qt signals. Changes to the
 * running entries, the sidebar and last run times are made in memory first and then, if there is a
 * catalogue, queued on the catalogue writer. A failed write comes back through
 * reportCatalogueFailure, which logs it and normally raises an alert, while the change in memory
 * stays. The process manager is created on first use unless one has been set, and it is destroyed
 * before the writer.
 */
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/UnreadableCommands.h"

#include <algorithm>
#include <set>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/output/ObservableProperty.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/toolruns/RegistryWatcher.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

namespace {

// Compares position by position, so the same ids in another order count as different, as do lists
// of unequal length. Two null entries match each other; a null never matches a real entry.
bool sameIds(const std::vector<RunningProcessPtr>& a, const std::vector<RunningProcessPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RunningProcessPtr& x, const RunningProcessPtr& y) {
                          if (!x || !y) return x == y;
                          return x->id() == y->id();
                      });
}

} // namespace

// The history is given a function that returns the database member, not the database itself, so it
// follows a later setCatalogueDatabase(). Without a settings store the shared one is used.
AppState::AppState(std::shared_ptr<CatalogueDatabase> catalogueDatabase, SettingsStore* settings, QObject* parent)
    : QObject(parent), catalogueDatabase_(std::move(catalogueDatabase)),
      settingsStore_(settings ? settings : &SettingsStore::shared()),
      catalogueWriter_(std::make_unique<CatalogueWriter>()),
      history_(
          *catalogueWriter_, [this]() -> const std::shared_ptr<CatalogueDatabase>& { return catalogueDatabase_; },
          [this](const char* what, const std::string& failure) { reportCatalogueFailure(what, failure); }) {
    warnAboutUnreadableCommands();
    // Without a database from the caller, one is made for the configured storage location. The
    // pointer is then set, yet hasCatalogue() can still be false, since it also asks for a queue.
    if (!catalogueDatabase_)
        catalogueDatabase_ = std::make_shared<CatalogueDatabase>(settingsStore_->storageLocation(), nullptr);
    // The stored lists, the history and the windows' requests signal as the state's own properties.
    connect(&lists_, &CatalogueLists::savedCommandsChanged, this, &AppState::savedCommandsChanged);
    connect(&lists_, &CatalogueLists::sidebarSeparatorsChanged, this, &AppState::sidebarSeparatorsChanged);
    connect(&lists_, &CatalogueLists::sidebarItemOrderChanged, this, &AppState::sidebarItemOrderChanged);
    connect(&history_, &RunHistory::entriesChanged, this, &AppState::adHocHistoryChanged);
    connect(&requests_, &WindowRequests::isCommandPaletteVisibleChanged, this, &AppState::isCommandPaletteVisibleChanged);
    connect(&requests_, &WindowRequests::isCommandEditorVisibleChanged, this, &AppState::isCommandEditorVisibleChanged);
    connect(&requests_, &WindowRequests::commandBeingEditedChanged, this, &AppState::commandBeingEditedChanged);
    connect(&requests_, &WindowRequests::showQuitConfirmationChanged, this, &AppState::showQuitConfirmationChanged);
    connect(&requests_, &WindowRequests::searchQueryChanged, this, &AppState::searchQueryChanged);
    connect(&requests_, &WindowRequests::editingSeparatorIdChanged, this, &AppState::editingSeparatorIdChanged);
    connect(&requests_, &WindowRequests::pendingAdHocProcessIdChanged, this, &AppState::pendingAdHocProcessIdChanged);
    connect(&requests_, &WindowRequests::shouldOpenOutputSearchChanged, this, &AppState::shouldOpenOutputSearchChanged);
    connect(&requests_, &WindowRequests::shouldFindNextChanged, this, &AppState::shouldFindNextChanged);
    connect(&requests_, &WindowRequests::shouldFindPreviousChanged, this, &AppState::shouldFindPreviousChanged);
}

AppState::~AppState() {
    // The engine goes first: it still reaches the entries while it ends their children.
    processManager_.reset();
    // Then the catalogue writes still queued (the engine's last ones among them) are made.
    catalogueWriter_.reset();
}

// A database object may exist without a queue. The persisting methods here test this first and
// then leave the change in memory only.
bool AppState::hasCatalogue() const {
    return catalogueDatabase_ && catalogueDatabase_->dbQueue();
}

void AppState::waitForCatalogueWrites() {
    catalogueWriter_->waitUntilIdle();
}

// The what text is put straight before the failure, so it has to bring its own separator, as in
// "Failed to persist sidebar state: ".
void AppState::reportCatalogueFailure(const char* what, const std::string& failure) {
    log::toOutput(log::catalogue(), what + failure);
    // SQLite's message for a full disk (SQLITE_FULL).
    if (failure.find("database or disk is full") != std::string::npos) {
        // On a full disk one write after another can fail, and this keeps them from raising an
        // alert each. If the alert was shown at a count of 12, further full-disk failures at 12
        // are only logged; once the count has moved to 13, the next one is shown again. Other
        // failures are not held back.
        const int64_t stored = catalogueWriter_->writesStored();
        if (fullDiskShownAt_ == stored) return;
        fullDiskShownAt_ = stored;
    }
    setAlertError(AppError::databaseError(QString::fromUtf8(what) + QString::fromStdString(failure)));
}

// --- Lists ---

void AppState::setRunningProcesses(std::vector<RunningProcessPtr> value) {
    // With the same ids in the same order no signal is sent, but the new pointers are still
    // stored, as they may be different objects with equal ids.
    if (sameIds(runningProcesses_, value)) {
        runningProcesses_ = std::move(value);
        return;
    }
    runningProcesses_ = std::move(value);
    emit runningProcessesChanged();
}
// Signals after every call, even when the function changed nothing, because the list is edited in
// place and there is no earlier copy to compare.
void AppState::modifyRunningProcesses(const std::function<void(std::vector<RunningProcessPtr>&)>& change) {
    change(runningProcesses_);
    emit runningProcessesChanged();
}
// Gives null for an id that is not in the list, so callers must test the result.
RunningProcessPtr AppState::process(const platform::Uuid& id) const {
    for (const auto& entry : runningProcesses_)
        if (entry->id() == id) return entry;
    return nullptr;
}

void AppState::setRecoveredOrphans(std::vector<std::string> value) {
    if (assignIfChanged(recoveredOrphans_, std::move(value))) emit recoveredOrphansChanged();
}

// --- Plain values ---

void AppState::setSelectedProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(selectedProcessId_, value)) emit selectedProcessIdChanged();
}
// Signals even for an equal value, unlike the selection setter: the same failure happening twice
// is announced twice. An empty optional clears the alert.
void AppState::setAlertError(const std::optional<AppError>& value) {
    alertError_ = value;
    emit alertErrorChanged();
}
void AppState::setCatalogueDatabase(std::shared_ptr<CatalogueDatabase> value) {
    // Compares the pointers, not the contents: another object for the same location counts as a
    // change.
    if (catalogueDatabase_ == value) return;
    catalogueDatabase_ = std::move(value);
    emit catalogueDatabaseChanged();
}

ProcessManager& AppState::processManager() {
    if (!processManager_) {
        // The member is set before the signal goes out, so a listener that calls processManager()
        // gets this manager and doesn't start a second one.
        processManager_ = std::make_unique<ProcessManager>(this);
        watchRegistryFor(*processManager_);
        emit processManagerChanged();
    }
    return *processManager_;
}

// Replacing destroys the previous manager before the signal is sent. Null is allowed and leaves no
// manager; the next processManager() call then creates one.
void AppState::setProcessManager(std::unique_ptr<ProcessManager> manager) {
    processManager_ = std::move(manager);
    if (processManager_) watchRegistryFor(*processManager_);
    emit processManagerChanged();
}

// --- Operations ---

void AppState::appendProcess(const RunningProcessPtr& entry) {
    // The order of these steps matters: the entry is in the list before its id is placed in the
    // sidebar and selected, so listeners to those signals can already find it with process().
    // Saving comes last and so sees both lists updated.
    modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
    modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
    setSelectedProcessId(entry->id());
    persistSidebarState();
}

void AppState::persistSidebarState() {
    std::vector<SidebarProcess> rows;
    std::set<platform::Uuid> adHocIds;
    for (const auto& entry : runningProcesses_) {
        // Ad hoc entries are not stored. Their ids are collected so that they can be taken out of
        // the order too, which would otherwise name rows that were never saved.
        if (entry->isAdHoc()) {
            adHocIds.insert(entry->id());
            continue;
        }
        rows.push_back(SidebarProcess::fromEntry(entry, 0));
    }
    std::vector<platform::Uuid> order;
    // A custom order [A, x, S] with x ad hoc is stored as [A, S]. With no order set, one is made
    // from the rows in list order, followed by the separators.
    if (!sidebarItemOrder().empty()) {
        for (const auto& id : sidebarItemOrder())
            if (!adHocIds.count(id)) order.push_back(id);
    } else {
        for (const auto& row : rows)
            order.push_back(row.id);
        for (const auto& separator : sidebarSeparators())
            order.push_back(separator.id);
    }
    if (!hasCatalogue()) return;
    // Each write stores the whole layout, so only the newest one still waiting needs to be made.
    const uint64_t generation = ++*sidebarGeneration_;
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [rows = std::move(rows), separators = sidebarSeparators(), order = std::move(order),
         latest = sidebarGeneration_, generation](db::Connection& connection) {
            // Runs when the writer reaches this job. With generations 5, 6 and 7 waiting, 5 and 6
            // find the counter at 7 and return without writing, which is not a failure; 7 stores
            // the layout.
            if (latest->load() != generation) return;
            CatalogueDatabase::saveSidebarItems(connection, rows, separators, order);
        },
        [this](const std::optional<std::string>& failure) {
            if (failure) reportCatalogueFailure("Failed to persist sidebar state: ", *failure);
        });
}

void AppState::updateLastRunTime(const CommandConfig& config) {
    // Taken once, so the list in memory and the catalogue row get the same time.
    const auto time = platform::now();
    const auto& commands = savedCommands();
    auto it = std::find_if(commands.begin(), commands.end(),
                           [&](const CommandConfig& command) { return command.id == config.id; });
    if (it != commands.end()) {
        // The found iterator is read-only, so the position is carried over to the list that
        // modifySavedCommands() hands out.
        const auto index = it - commands.begin();
        modifySavedCommands([&](auto& list) { list[index].lastRunAt = time; });
    }
    // Reached also when the command is not among the saved ones in memory; the catalogue update is
    // then still queued by id.
    if (!hasCatalogue()) return;
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [time, id = config.id](db::Connection& connection) { CatalogueDatabase::updateLastRunAt(connection, time, id); },
        [this](const std::optional<std::string>& failure) {
            if (failure) reportCatalogueFailure("Failed to update last run time: ", *failure);
        });
}

void AppState::recordAdHocHistory(const std::string& command, const std::string& workingDirectory) {
    history_.record(command, workingDirectory);
}

// Checks against all listed entries, active or not. With "web" and "web (2)" present, a config
// named "web" gets "web (3)"; a gap is filled, so "web" and "web (3)" give "web (2)". The search
// ends because the set of names is finite.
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
    // An empty result leaves an earlier list of orphans as it was; a non-empty one replaces that
    // list and is not added to it.
    if (instances.empty()) return;
    std::vector<std::string> names;
    std::string joined;
    for (const auto& instance : instances) {
        names.push_back(instance.displayName);
        if (!joined.empty()) joined += ", ";
        joined += instance.displayName;
    }
    setRecoveredOrphans(std::move(names));
    log::toOutput(log::registry(), "⚠️ Runtime registry: " + std::to_string(instances.size()) +
                                       " orphaned app process(es) survived a prior session and are still running: " +
                                       joined);
}

// Counts active entries only, so a figure still held by an ended process doesn't enter the sum.
uint64_t AppState::totalMemoryUsage() const {
    uint64_t total = 0;
    for (const auto& entry : runningProcesses_)
        if (entry->status().isActive()) total += entry->memoryUsageBytes();
    return total;
}

// Not const, because processManager() may have to create the manager. For "web" and "api" the text
// begins "2 command(s) are still running: web, api"; with nothing running it would still be built,
// with a count of 0.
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
