#pragma once
// Summaries of live registry instances, shared by status, wait and the saved-command records: the JSON
// record of one instance and the short uptime text of the tables.
#include <cstdint>
#include <string>
#include <vector>

#include "runyard-cli/console/CommandSupport.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

// One live run of a command.
struct CLIInstanceJSON {
    int32_t pid = 0;       // the supervised child (leafPid), not its manager
    std::string startedAt; // ISO 8601, UTC, whole seconds, "Z"
    std::string source;    // "cli" or "app"
    int64_t uptimeSeconds = 0;
    std::string state; // "running", "restarting" or "stopped", tested while the record is built

    // One record per row, in input order, all measured against the same `now`.
    // `states` holds each instance's liveness, probed once (probeLiveness), in the order of `instances`.
    static std::vector<CLIInstanceJSON> make(const std::vector<RuntimeInstance>& instances,
                                             const std::vector<InstanceLiveness>& states, Timestamp now);

    // {"pid", "startedAt", "source", "uptimeSeconds", "state"} in that order.
    Json toJson() const;
};

// A list of records as a JSON array.
Json toJson(const std::vector<CLIInstanceJSON>& records);

// "running", "restarting" or "stopped" for a liveness result.
std::string livenessText(InstanceLiveness liveness);

// The PID / UPTIME / STATE / SOURCE table of a command's live instances: bold header, rule, one row each.
// `states` holds each instance's liveness, probed once (probeLiveness), in the order of `instances`.
std::string instanceTable(const std::vector<RuntimeInstance>& instances,
                          const std::vector<InstanceLiveness>& states);

// The short uptime text: "45s", "12m", "2h", "2h9m" (seconds dropped once there are minutes; no days).
std::string formatUptime(double seconds);

// Seconds from `startedAt` to now, at most since the machine's boot: no run of this boot has been up
// longer (a row dated earlier was written while the clock was behind).
double secondsSince(Timestamp startedAt);
// The same up to `now`.
double secondsBetween(Timestamp startedAt, Timestamp now);

// The width of a table's UPTIME column: 10, or more for a longer text, so that it never runs into the next.
size_t uptimeColumnWidth(const std::vector<RuntimeInstance>& instances);

} // namespace runyard::cli
