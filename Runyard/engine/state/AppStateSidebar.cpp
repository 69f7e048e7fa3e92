// The values the sidebar, the menus and the menu bar read: the ordered rows, the selected entry and
// the summaries. Computed from the current state on every read.
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

std::vector<SidebarItem<RunningProcessPtr>> AppState::sidebarItems() const {
    return SidebarLayout::items(runningProcesses_, sidebarSeparators(), sidebarItemOrder());
}

RunningProcessPtr AppState::selectedProcess() const {
    return selectedProcessId_ ? process(*selectedProcessId_) : nullptr;
}

std::optional<QString> AppState::statusSummary() const {
    int active = 0;
    for (const auto& entry : runningProcesses_)
        if (entry->status().isActive()) ++active;
    auto summary = SidebarLayout::statusSummary(active, active ? totalMemoryUsage() : 0);
    if (!summary) return std::nullopt;
    return QString::fromStdString(*summary);
}

SidebarLayout::MenuBarSummary AppState::menuBarSummary() const {
    return SidebarLayout::menuBarSummary(sidebarItems());
}

} // namespace runyard
