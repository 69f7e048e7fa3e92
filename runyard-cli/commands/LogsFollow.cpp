// The two further modes of `runyard logs`: the list of retained runs and following a live run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/LogsCommand.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

namespace {

// A run the store has not seen finish is running only while the registry still has it live: a
// supervisor that was killed never finishes its run, and its run must not read as running for ever.
// Without a registry the store's word stands.
bool isStillRunning(const OutputRun& run, RuntimeRegistry* registry) {
    if (run.endedAt) return false;
    if (!registry) return true;
    try {
        auto row = registry->instance(run.runId);
        return row && row->liveness() != InstanceLiveness::dead;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

void printRuns(const std::vector<OutputRun>& runs, const LogsOptions& options) {
    std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    std::vector<bool> running;
    for (const auto& run : runs)
        running.push_back(isStillRunning(run, registry.get()));
    if (options.json) {
        Json array = Json::array();
        int64_t position = 0;
        for (const auto& run : runs) {
            const bool live = running[static_cast<size_t>(position)];
            Json object = Json::object();
            object["run"] = ++position;
            object["runId"] = run.runId;
            object["name"] = run.displayName;
            object["source"] = run.source;
            object["state"] = live ? "running" : "exited";
            object["startedAt"] = platform::formatIso8601(run.startedAt);
            if (run.endedAt) object["endedAt"] = platform::formatIso8601(*run.endedAt);
            if (run.exitCode) object["exitCode"] = *run.exitCode;
            object["lineCount"] = run.lineCount;
            array.push_back(std::move(object));
        }
        printJson(array, JsonStyle{true, false});
        return;
    }
    std::string output = "\n";
    output += bold("RUN  STARTED           ENDED             EXIT  LINES  SOURCE") + "\n";
    output += repeated("─", 62) + "\n";
    int64_t position = 0;
    for (const auto& run : runs) {
        const bool live = running[static_cast<size_t>(position)];
        output += padOrCut(std::to_string(++position), 5);
        output += padOrCut(localRunDate(run.startedAt), 18);
        output += padOrCut(run.endedAt ? localRunDate(*run.endedAt) : live ? "— (running)" : "—", 18);
        output += padOrCut(run.exitCode ? std::to_string(*run.exitCode) : "—", 6);
        output += padOrCut(std::to_string(run.lineCount), 7);
        output += dim(run.source) + "\n";
    }
    printLine(output);
}

void printExitFooter(const std::optional<OutputRun>& run, const LogsOptions& options) {
    if (options.json) return;
    std::string detail = run && run->exitCode ? "code " + std::to_string(*run->exitCode) : "ended";
    printLine(dim("— process exited (" + detail + ") —"));
}

void followRun(const OutputRun& run, OutputStore& store, OutputCursor cursor, const LinePattern* pattern,
               const LogsOptions& options) {
    std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    // A run without its registry row has ended only once it had one: a supervisor stores its run
    // before it launches (and registers) the command, and a pre-command runs unregistered. A row never
    // seen means a run on its way, unless the run has shown no sign of life (its start, its newest
    // line) for registrationGrace: then its supervisor went before it registered, or its row went
    // before this follow began.
    bool rowSeen = false;
    Timestamp lastSign = run.startedAt;
    std::string output;
    while (true) {
        // The lines of one poll are formatted as they are read, straight from the rows, and go out
        // together once the read has ended (a slow reader of the output then holds no read open), flushed
        // once. A read that fails prints nothing and leaves the cursor where it was.
        output.clear();
        bool fresh = false;
        Timestamp newest{};
        try {
            cursor = cursor.visitNewLines(store, run.runId, std::nullopt, [&](const OutputLineView& line) {
                fresh = true;
                newest = line.ts;
                if (pattern && !pattern->matches(line.text)) return;
                appendLogLine(output, line, options);
                output += '\n';
            });
        } catch (...) {
            output.clear();
            fresh = false;
        }
        if (!output.empty()) {
            std::fwrite(output.data(), 1, output.size(), stdout);
            std::fflush(stdout);
        }
        if (fresh) lastSign = std::max(lastSign, newest);

        std::optional<OutputRun> record;
        try {
            record = store.run(run.runId);
        } catch (...) {
        }
        if (record && record->endedAt) {
            if (!fresh) {
                printExitFooter(record, options);
                return;
            }
            continue;
        }
        if (registry && record) {
            std::optional<RuntimeInstance> row;
            try {
                row = registry->instance(run.runId);
            } catch (...) {
            }
            if (row) rowSeen = true;
            if (!row && !fresh &&
                (rowSeen || platform::now() - std::max(lastSign, record->startedAt) >= registrationGrace)) {
                printExitFooter(record, options);
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

} // namespace runyard::cli
