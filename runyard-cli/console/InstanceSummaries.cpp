/*
 * Turns registry rows and their separately probed liveness into JSON records or a text table. Both
 * walk the two vectors by the same index, so `states` needs an entry for every instance. Uptimes
 * go through secondsBetween, which counts no time before the machine's boot. The JSON records
 * share the caller's `now`, while the table reads the clock for each row.
 */
#include "runyard-cli/console/InstanceSummaries.h"

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TextUtilities.h"
#include "runyard-cli/console/TerminalText.h"
#include "shared/platform/ProcessInfo.h"

#include <algorithm>
#include <cmath>

namespace runyard::cli {

std::string livenessText(InstanceLiveness liveness) {
    switch (liveness) {
    case InstanceLiveness::leafAlive:
        return "running";
    case InstanceLiveness::managerAlive:
        return "restarting";
    // Leaving the switch here lets a value outside the listed cases read as "stopped" too.
    case InstanceLiveness::dead:
        break;
    }
    return "stopped";
}

std::vector<CLIInstanceJSON> CLIInstanceJSON::make(const std::vector<RuntimeInstance>& instances,
                                                   const std::vector<InstanceLiveness>& states, Timestamp now) {
    std::vector<CLIInstanceJSON> records;
    records.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        const RuntimeInstance& row = instances[i];
        CLIInstanceJSON record;
        record.pid = row.leafPid;
        record.startedAt = platform::formatIso8601(row.startedAt);
        record.source = row.source;
        // The cast drops the fraction, and a start time later than `now` gives 0 rather than a
        // negative uptime.
        record.uptimeSeconds = std::max<int64_t>(0, static_cast<int64_t>(secondsBetween(row.startedAt, now)));
        record.state = livenessText(states[i]);
        records.push_back(std::move(record));
    }
    return records;
}

Json CLIInstanceJSON::toJson() const {
    Json object = Json::object();
    object["pid"] = pid;
    object["startedAt"] = startedAt;
    object["source"] = source;
    object["uptimeSeconds"] = uptimeSeconds;
    object["state"] = state;
    return object;
}

Json toJson(const std::vector<CLIInstanceJSON>& records) {
    Json array = Json::array();
    for (const auto& record : records)
        array.push_back(record.toJson());
    return array;
}

std::string formatUptime(double seconds) {
    double truncated = std::trunc(seconds);
    // NaN and infinity become 0 and the clamp below bounds the rest, because converting a double
    // that does not fit int64_t is undefined behaviour.
    if (!std::isfinite(truncated)) truncated = 0;
    int64_t t = static_cast<int64_t>(std::clamp(truncated, -9.0e15, 9.0e15));
    int64_t c = std::max<int64_t>(t, 0);
    // 7740 seconds give h = 2 and m = 9, printed as "2h9m"; 7205 give m = 0, printed as "2h"; 59
    // fall through to "59s".
    int64_t h = c / 3600, m = (c / 60) % 60, s = c % 60;
    if (t >= 3600)
        return m == 0 ? std::to_string(h) + "h" : std::to_string(h) + "h" + std::to_string(m) + "m";
    if (m != 0) return std::to_string(m) + "m";
    return std::to_string(s) + "s";
}

double secondsSince(Timestamp startedAt) {
    return secondsBetween(startedAt, platform::now());
}

double secondsBetween(Timestamp startedAt, Timestamp now) {
    // Read once per process. When the boot time is unavailable, the start time is used as stored.
    static const std::optional<int64_t> boot = platform::bootTimeSeconds();
    if (boot) startedAt = std::max(startedAt, Timestamp(std::chrono::seconds(*boot)));
    return std::chrono::duration<double>(now - startedAt).count();
}

size_t uptimeColumnWidth(const std::vector<RuntimeInstance>& instances) {
    // "1000h59m" has 8 characters and still fits with its two spaces; "10000h59m" widens the
    // column to 11.
    size_t width = 10;
    for (const RuntimeInstance& instance : instances)
        width = std::max(width, formatUptime(secondsSince(instance.startedAt)).size() + 2);
    return width;
}

std::string instanceTable(const std::vector<RuntimeInstance>& instances,
                          const std::vector<InstanceLiveness>& states) {
    // The starting widths are the lengths of the headings "PID" and "SOURCE", so these fit even
    // above an empty list.
    size_t pidWidth = 3, sourceWidth = 6;
    for (const RuntimeInstance& instance : instances) {
        pidWidth = std::max(pidWidth, std::to_string(instance.leafPid).size());
        // Measured after shown(), because that is the text the row prints.
        sourceWidth = std::max(sourceWidth, characterCount(shown(instance.source)));
    }
    const size_t uptimeWidth = uptimeColumnWidth(instances);
    std::string out = bold(padRight("PID", pidWidth + 2) + padRight("UPTIME", uptimeWidth) + padRight("STATE", 12) +
                           padRight("SOURCE", sourceWidth + 2)) +
                      "\n";
    // The 16 is two spaces after the PID, 12 for STATE and two after SOURCE. With widths 5, 6 and
    // 10 the rule and each row are 37 characters long.
    out += repeated("\u2500", pidWidth + sourceWidth + uptimeWidth + 16) + "\n";
    for (size_t i = 0; i < instances.size(); ++i) {
        const RuntimeInstance& instance = instances[i];
        // Cells are padded before dim() wraps them, since padRight would count the escape
        // sequences as characters.
        out += padRight(std::to_string(instance.leafPid), pidWidth + 2) +
               padRight(formatUptime(secondsSince(instance.startedAt)), uptimeWidth) +
               padRight(livenessText(states[i]), 12) +
               dim(padRight(shown(instance.source), sourceWidth + 2)) + "\n";
    }
    return out;
}

} // namespace runyard::cli
