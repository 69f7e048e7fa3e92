#pragma once
// The sidebar's rows as they stand on screen: the main part (saved entries and every separator, in the
// sidebar's order), then, only when ad-hoc entries exist, the "Ad Hoc" divider and the ad-hoc entries in
// their relative order. Each separator row carries the facts of its group, all computed in one pass.
#include <optional>
#include <vector>

#include "Runyard/engine/state/SidebarItems.h"
#include "shared/platform/Uuid.h"

namespace runyard::sidebar {

// What a separator's row shows of its group: the saved entries that follow it up to the next separator.
struct GroupFacts {
    int processCount = 0;
    // A member is running or running its pre-command (starting and restarting do not count).
    bool hasRunning = false;
    bool operator==(const GroupFacts&) const = default;
};

struct SidebarRow {
    enum class Kind { process, separator, adHocDivider };
    Kind kind = Kind::process;
    RunningProcessPtr entry;     // process rows
    SidebarSeparator separator;  // separator rows
    GroupFacts group;            // separator rows
    // Saved process rows: the index of the row of the separator whose group it belongs to, or -1 when
    // no separator precedes it; always -1 for ad-hoc rows.
    int groupRow = -1;

    bool isProcess() const { return kind == Kind::process; }
    bool isSeparator() const { return kind == Kind::separator; }
    bool isDivider() const { return kind == Kind::adHocDivider; }
    // The row's identity: the entry's or the separator's id; nil for the divider.
    platform::Uuid uuid() const;
};

// Rows from the sidebar's items (in the application state's order).
std::vector<SidebarRow> buildSidebarRows(const std::vector<ProcessSidebarItem>& items);

// The facts of every separator's group over the sidebar's items, keyed by position: the result holds
// one value per item (meaningful for separators only). One pass.
std::vector<GroupFacts> groupFacts(const std::vector<ProcessSidebarItem>& items);

// A member's status counts as running for its group's button.
bool countsAsRunningInGroup(const ProcessStatus& status);

// Recomputes the facts of the separator row at `separatorRow` from the process rows that follow it in
// the sidebar's order (its members carry groupRow == separatorRow).
GroupFacts recomputeGroup(const std::vector<SidebarRow>& rows, int separatorRow);

// The ids of the rows that can be selected, in on-screen order (every row but the divider).
std::vector<platform::Uuid> selectableIds(const std::vector<SidebarRow>& rows);

} // namespace runyard::sidebar
