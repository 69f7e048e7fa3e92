// Operations on the sidebar layout: placing new entries, moving rows, separators and their groups,
// stopping a group or everything and starting every inactive entry.
#include <algorithm>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

namespace {

bool isRunningStatus(const ProcessStatus& status) {
    return status.is(ProcessStatus::Kind::running) || status.is(ProcessStatus::Kind::runningPreCommand);
}

// Stop and Stop All: a running entry stops gracefully; one counting down to a restart has its
// countdown cancelled, which leaves it crashed (exit 1) with "⏹ Auto-restart cancelled" and ends its
// stored run so the tool does not see it restarting. Starting, stopped and crashed entries are left.
void stopForLayout(ProcessManager& manager, const RunningProcessPtr& entry) {
    const auto& status = entry->status();
    if (isRunningStatus(status))
        manager.stop(entry);
    else if (status.is(ProcessStatus::Kind::restarting))
        manager.cancelAutoRestart(entry);
}

} // namespace

void AppState::insertProcess(const RunningProcessPtr& entry, const platform::Uuid& after) {
    modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
    lists_.insertInOrder(entry->id(), after);
    setSelectedProcessId(entry->id());
    persistSidebarState();
}

void AppState::moveSidebarItem(const platform::Uuid& moved, const platform::Uuid& target) {
    if (lists_.moveInOrder(moved, target)) persistSidebarState();
}

void AppState::addSeparator(const platform::Uuid& before, const std::string& label,
                            const std::optional<std::string>& icon) {
    const SidebarSeparator separator{platform::Uuid::random(), label, icon, 0};
    lists_.addSeparator(separator, before);
    setEditingSeparatorId(separator.id);
    persistSidebarState();
}

void AppState::renameSeparator(const platform::Uuid& id, const std::string& label) {
    if (lists_.renameSeparator(id, label)) persistSidebarState();
}

void AppState::setSeparatorIcon(const platform::Uuid& id, const std::optional<std::string>& icon) {
    if (lists_.setSeparatorIcon(id, icon)) persistSidebarState();
}

void AppState::deleteSeparator(const platform::Uuid& id) {
    lists_.removeSeparator(id);
    if (editingSeparatorId() == id) setEditingSeparatorId(std::nullopt);
    persistSidebarState();
}

std::optional<SidebarSeparator> AppState::separator(const platform::Uuid& id) const {
    return lists_.separator(id);
}

void AppState::beginEditingSeparator(const platform::Uuid& id) {
    if (separator(id)) setEditingSeparatorId(id);
}

std::vector<RunningProcessPtr> AppState::processesInGroup(const platform::Uuid& id) const {
    return SidebarLayout::processesInGroup(sidebarItems(), id);
}

void AppState::stopGroup(const platform::Uuid& id) {
    for (const auto& entry : processesInGroup(id))
        stopForLayout(processManager(), entry);
}

void AppState::stopAll() {
    const auto entries = runningProcesses_; // stopping may change the list
    for (const auto& entry : entries)
        stopForLayout(processManager(), entry);
}

void AppState::restartAll() {
    const auto entries = runningProcesses_;
    for (const auto& entry : entries) {
        const auto& status = entry->status();
        if (status.is(ProcessStatus::Kind::crashed) || status.is(ProcessStatus::Kind::restarting) ||
            status.is(ProcessStatus::Kind::stopped))
            processManager().restart(entry);
    }
}

} // namespace runyard
