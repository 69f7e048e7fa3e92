/*
 * Matches the tool's live runs with the entries of the same saved commands and returns the steps
 * to take, without changing an entry. Rows are filtered and sorted by start; planning takes the
 * first run of each command, offers these to the entries in list order and returns what is left as
 * unclaimed. The order of both inputs therefore decides the result.
 */
#include "Runyard/engine/toolruns/RegistrySyncPlan.h"

#include <algorithm>
#include <unordered_map>

namespace runyard {

std::vector<RuntimeInstance> toolRunsOfSavedCommands(std::vector<RuntimeInstance> liveRows) {
    std::vector<RuntimeInstance> rows;
    rows.reserve(liveRows.size());
    for (auto& row : liveRows)
        if (row.source == "cli" && row.commandId) rows.push_back(std::move(row));
    std::stable_sort(rows.begin(), rows.end(), [](const RuntimeInstance& a, const RuntimeInstance& b) {
        return a.startedAt < b.startedAt;
    });
    return rows;
}

RegistrySyncPlan planRegistrySync(const std::vector<RegistrySyncEntry>& entries,
                                  const std::vector<RuntimeInstance>& toolRuns) {
    // The earliest-started run of each command, remembering the order in which commands appeared.
    std::unordered_map<platform::Uuid, size_t> runOfCommand;
    // Points into toolRuns; the plan gets copies of the rows, so it does not depend on the
    // caller's vector.
    std::vector<std::pair<platform::Uuid, const RuntimeInstance*>> commands;
    for (const auto& row : toolRuns) {
        if (!row.commandId) continue;
        auto commandId = platform::Uuid::parse(*row.commandId);
        // A later run of a command already seen is left out altogether: it is neither offered to
        // an entry nor returned as unclaimed.
        if (!commandId || runOfCommand.count(*commandId)) continue;
        runOfCommand.emplace(*commandId, commands.size());
        commands.emplace_back(*commandId, &row);
    }
    std::vector<bool> claimed(commands.size(), false);

    RegistrySyncPlan plan;
    for (size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        if (!entry.commandConfigId) continue;
        const RuntimeInstance* row = nullptr;
        if (auto it = runOfCommand.find(*entry.commandConfigId);
            it != runOfCommand.end() && !claimed[it->second]) {
            claimed[it->second] = true;
            row = commands[it->second].second;
        }
        if (row) {
            // Tested after the claim on purpose: the run counts as taken, so it goes to no second
            // entry and does not come back as unclaimed.
            if (entry.holdsChild) continue;
            auto kind = entry.externalInstanceId == row->instanceId ? RegistrySyncAction::Kind::refresh
                                                                    : RegistrySyncAction::Kind::adopt;
            plan.actions.push_back({kind, index, *row});
        } else if (entry.externalInstanceId) {
            // Also reached when an earlier entry of the same command has claimed its run.
            plan.actions.push_back({RegistrySyncAction::Kind::finish, index, std::nullopt});
        }
    }
    for (size_t i = 0; i < commands.size(); ++i)
        if (!claimed[i]) plan.unclaimed.emplace_back(commands[i].first, *commands[i].second);
    return plan;
}

bool toolRunEndedAsStopped(std::optional<int32_t> exitCode, bool stopRequestedInApp) {
    if (stopRequestedInApp || !exitCode) return true;
    // 130, 137 and 143 are 128 plus SIGINT (2), SIGKILL (9) and SIGTERM (15), the usual codes for
    // an end by signal. A code of 1 with no stop from the app gives false.
    return *exitCode == 0 || *exitCode == 130 || *exitCode == 137 || *exitCode == 143;
}

} // namespace runyard
