#pragma once
// The sidebar's rows and the summaries views read, derived from the app's three sidebar lists (live
// entries, separators, and the order of their ids). Computed on every call; nothing is cached.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/catalogue/SidebarRecords.h"

namespace runyard {

using ProcessSidebarItem = SidebarItem<RunningProcessPtr>;
using ProcessMenuBarItem = MenuBarItem<RunningProcessPtr>;

namespace SidebarLayout {

// The ordered rows: every id of `order` that names an entry or a separator (other ids are passed
// over), then the entries missing from the order in list order, then the separators missing from it.
std::vector<ProcessSidebarItem> items(const std::vector<RunningProcessPtr>& processes,
                                      const std::vector<SidebarSeparator>& separators,
                                      const std::vector<platform::Uuid>& order);

// The saved entries of the process rows that follow the row with `id` up to the next separator row or
// the end; empty when no row has that id. Ad-hoc entries belong to no group: the sidebar draws them
// apart, below its "Ad Hoc" divider, so a group's button never reaches them.
std::vector<RunningProcessPtr> processesInGroup(const std::vector<ProcessSidebarItem>& items,
                                                const platform::Uuid& id);

// "1 proc" or "<n> proc" for `activeCount` active entries, followed by ", " and the formatted size of
// `totalMemory` when that is not 0; none when no entry is active.
std::optional<std::string> statusSummary(int activeCount, uint64_t totalMemory);

struct MenuBarSummary {
    int activeCount = 0;
    bool hasCrashed = false;
    bool operator==(const MenuBarSummary&) const = default;
};
// Over the saved commands' entries that the menu-bar panel lists: how many are active, and whether one
// has crashed.
MenuBarSummary menuBarSummary(const std::vector<ProcessSidebarItem>& items);

} // namespace SidebarLayout
} // namespace runyard
