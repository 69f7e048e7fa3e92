/*
 * Joins the three lists into rows through id lookups, then answers questions about such rows: a
 * group is the stretch of process rows after a given row, and the menu-bar figures come from the
 * panel items derived from the rows. The functions keep no state between calls.
 */
#include "Runyard/engine/state/SidebarItems.h"

#include <unordered_map>
#include <unordered_set>

#include "Runyard/engine/output/ByteFormatter.h"

namespace runyard::SidebarLayout {

std::vector<ProcessSidebarItem> items(const std::vector<RunningProcessPtr>& processes,
                                      const std::vector<SidebarSeparator>& separators,
                                      const std::vector<platform::Uuid>& order) {
    std::unordered_map<platform::Uuid, const RunningProcessPtr*> processById;
    processById.reserve(processes.size());
    for (const auto& process : processes)
        processById.emplace(process->id(), &process); // the first entry with an id wins
    std::unordered_map<platform::Uuid, const SidebarSeparator*> separatorById;
    separatorById.reserve(separators.size());
    for (const auto& separator : separators)
        separatorById.emplace(separator.id, &separator);

    std::vector<ProcessSidebarItem> result;
    result.reserve(processes.size() + separators.size());
    std::unordered_set<platform::Uuid> placed;
    placed.reserve(order.size());
    for (const auto& id : order) {
        // An id known to both lists becomes the process row, and `placed` then keeps the separator
        // out of the tail as well.
        if (auto it = processById.find(id); it != processById.end()) {
            result.push_back(ProcessSidebarItem::process(*it->second));
            placed.insert(id);
        } else if (auto sit = separatorById.find(id); sit != separatorById.end()) {
            result.push_back(ProcessSidebarItem::separator(*sit->second));
            placed.insert(id);
        }
    }
    // With order s1, x, p2, processes p1 and p2, and separator s1, the loop above gives s1, p2 and
    // this one adds p1; x names nothing.
    for (const auto& process : processes)
        if (!placed.count(process->id())) result.push_back(ProcessSidebarItem::process(process));
    for (const auto& separator : separators)
        if (!placed.count(separator.id)) result.push_back(ProcessSidebarItem::separator(separator));
    return result;
}

std::vector<RunningProcessPtr> processesInGroup(const std::vector<ProcessSidebarItem>& items,
                                                const platform::Uuid& id) {
    std::vector<RunningProcessPtr> members;
    size_t index = 0;
    while (index < items.size() && items[index].id() != id)
        ++index;
    if (index == items.size()) return members;
    // Starts past the found row itself. An ad-hoc entry is skipped without ending the group: in
    // S1, a, b (ad hoc), c, S2, the id of S1 gives a and c.
    for (++index; index < items.size() && items[index].isProcess(); ++index)
        if (!items[index].processEntry()->isAdHoc()) members.push_back(items[index].processEntry());
    return members;
}

std::optional<std::string> statusSummary(int activeCount, uint64_t totalMemory) {
    if (activeCount <= 0) return std::nullopt;
    std::string summary = activeCount == 1 ? std::string("1 proc") : std::to_string(activeCount) + " proc";
    if (totalMemory != 0) {
        std::string size = ByteFormatter::memoryString(totalMemory);
        // An empty size text adds nothing, so no comma is left hanging. Three active entries with
        // memory 0 give "3 proc".
        if (!size.empty()) summary += ", " + size;
    }
    return summary;
}

MenuBarSummary menuBarSummary(const std::vector<ProcessSidebarItem>& items) {
    MenuBarSummary summary;
    for (const auto& item : ProcessMenuBarItem::items(items)) {
        // Items that are not commands are passed over before their entry is asked for.
        if (!item.isCommand()) continue;
        const auto& status = item.commandEntry()->status();
        if (status.isActive()) ++summary.activeCount;
        if (status.is(ProcessStatus::Kind::crashed)) summary.hasCrashed = true;
    }
    return summary;
}

} // namespace runyard::SidebarLayout
