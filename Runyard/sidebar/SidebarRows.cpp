/*
 * Turns the sidebar's flat item list into the rows drawn on screen. groupFacts first tallies the
 * members of each separator, then buildSidebarRows walks the items again, puts those facts on the
 * separator rows and marks each saved process row with the index of its separator's row. With that
 * index recomputeGroup can refresh one group from the rows alone, so it holds only while the rows
 * keep their positions.
 */
#include "Runyard/sidebar/SidebarRows.h"

namespace runyard::sidebar {

platform::Uuid SidebarRow::uuid() const {
    switch (kind) {
    case Kind::process: return entry->id();
    case Kind::separator: return separator.id;
    case Kind::adHocDivider: break;
    }
    return {};
}

bool countsAsRunningInGroup(const ProcessStatus& status) {
    return status.is(ProcessStatus::Kind::running) || status.is(ProcessStatus::Kind::runningPreCommand);
}

std::vector<GroupFacts> groupFacts(const std::vector<ProcessSidebarItem>& items) {
    std::vector<GroupFacts> facts(items.size());
    int current = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].isSeparator()) {
            current = static_cast<int>(i);
            continue;
        }
        // Entries ahead of the first separator have no group to count in. An ad-hoc entry is
        // skipped without closing the current group, so saved entries after it still count.
        if (current < 0 || items[i].processEntry()->isAdHoc()) continue;
        auto& group = facts[static_cast<size_t>(current)];
        ++group.processCount;
        if (countsAsRunningInGroup(items[i].processEntry()->status())) group.hasRunning = true;
    }
    return facts;
}

std::vector<SidebarRow> buildSidebarRows(const std::vector<ProcessSidebarItem>& items) {
    const auto facts = groupFacts(items);
    std::vector<SidebarRow> rows;
    std::vector<SidebarRow> adHoc;
    // The extra place is for the divider; ad-hoc rows are moved in from their own list and are
    // already counted in the items.
    rows.reserve(items.size() + 1);
    // Separator rows are numbered in the main part, which holds every separator; ad-hoc entries are
    // drawn below the divider and belong to no group.
    std::vector<int> rowOfItem(items.size(), -1);
    // An index into `rows`, not `items`, since ad-hoc entries take no place in the main part. For
    // items [A, ad-hoc X, separator S, B], S is item 2 but row 1, so B gets groupRow 1.
    int currentSeparatorRow = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        SidebarRow row;
        if (item.isSeparator()) {
            row.kind = SidebarRow::Kind::separator;
            row.separator = item.separatorValue();
            row.group = facts[i];
            currentSeparatorRow = static_cast<int>(rows.size());
            rows.push_back(std::move(row));
            continue;
        }
        row.kind = SidebarRow::Kind::process;
        row.entry = item.processEntry();
        if (row.entry->isAdHoc()) {
            adHoc.push_back(std::move(row));
        } else {
            row.groupRow = currentSeparatorRow;
            rows.push_back(std::move(row));
        }
    }
    if (!adHoc.empty()) {
        SidebarRow divider;
        divider.kind = SidebarRow::Kind::adHocDivider;
        rows.push_back(std::move(divider));
        for (auto& row : adHoc)
            rows.push_back(std::move(row));
    }
    return rows;
}

GroupFacts recomputeGroup(const std::vector<SidebarRow>& rows, int separatorRow) {
    GroupFacts facts;
    for (const auto& row : rows) {
        // Ad-hoc rows carry -1 and so never match a separator's row.
        if (!row.isProcess() || row.groupRow != separatorRow) continue;
        ++facts.processCount;
        if (countsAsRunningInGroup(row.entry->status())) facts.hasRunning = true;
    }
    return facts;
}

std::vector<platform::Uuid> selectableIds(const std::vector<SidebarRow>& rows) {
    std::vector<platform::Uuid> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows)
        if (!row.isDivider()) ids.push_back(row.uuid());
    return ids;
}

} // namespace runyard::sidebar
