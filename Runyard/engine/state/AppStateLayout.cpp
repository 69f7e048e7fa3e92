// Operations on the sidebar layout: placing new entries, moving rows, separators and their groups,
// stopping a group or everything and starting every inactive entry.
#include <algorithm>

#include <QString>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

namespace {

constexpr const char* defaultSeparatorLabel = "Category";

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
    modifySidebarItemOrder([&](auto& order) {
        auto it = std::find(order.begin(), order.end(), after);
        if (it == order.end())
            order.push_back(entry->id());
        else
            order.insert(it + 1, entry->id());
    });
    setSelectedProcessId(entry->id());
    persistSidebarState();
}

void AppState::moveSidebarItem(const platform::Uuid& moved, const platform::Uuid& target) {
    const auto& order = sidebarItemOrder_;
    auto from = std::find(order.begin(), order.end(), moved);
    auto to = std::find(order.begin(), order.end(), target);
    if (from == order.end() || to == order.end() || from == to) return;
    const auto fromIndex = from - order.begin();
    const auto toIndex = to - order.begin();
    modifySidebarItemOrder([&](auto& list) {
        list.erase(list.begin() + fromIndex);
        // The moved row lands right before the target, whichever way it moved.
        list.insert(list.begin() + (fromIndex < toIndex ? toIndex - 1 : toIndex), moved);
    });
    persistSidebarState();
}

void AppState::addSeparator(const platform::Uuid& before, const std::string& label,
                            const std::optional<std::string>& icon) {
    SidebarSeparator separator{platform::Uuid::random(), label, icon, 0};
    modifySidebarSeparators([&](auto& list) { list.push_back(separator); });
    modifySidebarItemOrder([&](auto& order) {
        auto it = std::find(order.begin(), order.end(), before);
        order.insert(it, separator.id); // at the end when `before` is not in the order
    });
    setEditingSeparatorId(separator.id);
    persistSidebarState();
}

void AppState::renameSeparator(const platform::Uuid& id, const std::string& label) {
    auto it = std::find_if(sidebarSeparators_.begin(), sidebarSeparators_.end(),
                           [&](const SidebarSeparator& separator) { return separator.id == id; });
    if (it == sidebarSeparators_.end()) return;
    const auto index = it - sidebarSeparators_.begin();
    // A label of blanks alone falls back to the default; any other label is kept exactly as typed.
    const bool blank = QString::fromStdString(label).trimmed().isEmpty();
    modifySidebarSeparators([&](auto& list) { list[index].label = blank ? defaultSeparatorLabel : label; });
    persistSidebarState();
}

void AppState::setSeparatorIcon(const platform::Uuid& id, const std::optional<std::string>& icon) {
    auto it = std::find_if(sidebarSeparators_.begin(), sidebarSeparators_.end(),
                           [&](const SidebarSeparator& separator) { return separator.id == id; });
    if (it == sidebarSeparators_.end()) return;
    const auto index = it - sidebarSeparators_.begin();
    modifySidebarSeparators([&](auto& list) { list[index].icon = icon; });
    persistSidebarState();
}

void AppState::deleteSeparator(const platform::Uuid& id) {
    modifySidebarSeparators([&](auto& list) {
        std::erase_if(list, [&](const SidebarSeparator& separator) { return separator.id == id; });
    });
    modifySidebarItemOrder([&](auto& order) { std::erase(order, id); });
    if (editingSeparatorId_ == id) setEditingSeparatorId(std::nullopt);
    persistSidebarState();
}

std::optional<SidebarSeparator> AppState::separator(const platform::Uuid& id) const {
    for (const auto& separator : sidebarSeparators_)
        if (separator.id == id) return separator;
    return std::nullopt;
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
