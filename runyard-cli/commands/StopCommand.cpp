// `runyard stop`: ends the live runs of one command, or of every command, whoever started them.
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/supervision/StopClaims.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

namespace {

constexpr const char* stopAbstract = "Stop running command(s) Runyard manages";

constexpr const char* stopDiscussion =
    "Sends SIGINT → SIGTERM → SIGKILL to the process group (dev-server-friendly signal order).\n"
    "Use --force to skip straight to SIGKILL.  Use --all to stop every managed process.\n"
    "Ad-hoc processes (started with `run --command`) are matched by their --name slug.\n"
    "Exit codes: 0 stopped something · 1 matched but unkillable · 204 known but not running ·\n"
    "44 (printed 404) slug not found.  Use --json for machine-readable output.";

// runStop joins this name to the directory of RuntimeRegistry::defaultPath(), so stops that
// resolve the same default path meet at the same file.
constexpr const char* stopClaimsFileName = "stop.lock";

// slug and all are both optional while parsing, and resolveTargets decides between them: all wins
// when both are given, and giving neither ends in notFound.
struct StopOptions {
    std::optional<std::string> slug;
    bool all = false;
    bool force = false;
    bool json = false;
};

// One row of the report, used for runs stopped here, runs that could not be stopped and runs
// another stop ended. signal is filled only for the first kind, with what stopInstance returned.
struct StoppedInstance {
    int32_t pid;
    std::string name;
    std::optional<std::string> signal;
};

// Builds the --json report. requested counts the runs found, not the slugs asked for, so one slug
// with two live runs gives 2. slug is left out when there is none, as is the signal of a row
// without one, rather than written as null.
Json resultJson(const std::optional<std::string>& slug, size_t requested,
                const std::vector<StoppedInstance>& stopped, const std::vector<StoppedInstance>& failed,
                int exitCode) {
    auto list = [](const std::vector<StoppedInstance>& instances) {
        Json array = Json::array();
        for (const auto& instance : instances) {
            Json object = Json::object();
            object["pid"] = instance.pid;
            object["name"] = instance.name;
            if (instance.signal) object["signal"] = *instance.signal;
            array.push_back(object);
        }
        return array;
    };
    Json object = Json::object();
    if (slug) object["slug"] = *slug;
    object["requested"] = static_cast<int64_t>(requested);
    object["stopped"] = list(stopped);
    object["failed"] = list(failed);
    object["exitCode"] = exitCode;
    return object;
}

// Leaves by the exception that exitWith throws, so a call placed inside a try with catch (...)
// would be swallowed. missingTarget tells a bare `stop` from an unknown slug, a difference shown
// only in text output.
[[noreturn]] void notFound(const std::string& slug, bool json, bool missingTarget) {
    if (missingTarget && !json)
        printErrorLine("Error: specify a command slug or use --all.");
    else
        printCommandNotFound(slug, json);
    exitWith(exitcode::notFound);
}

// The stop-request marks of one stop. Stopping never waits on them: a mark that cannot be written (a
// full disk, a read-only registry) is tried again before each run's ladder and reported once as a
// warning, and the runs are signalled all the same.
class StopMarks {
  public:
    explicit StopMarks(RuntimeRegistry& registry) : registry_(registry) {}

    // One registry call covers every run and hands no rows back, so resolveTargets sets the flag
    // on its own list.
    void markAll() {
        unmarked_ = !attempt([&] { registry_.markAllStopRequested(); });
    }
    std::vector<RuntimeInstance> mark(std::vector<RuntimeInstance> instances) {
        unmarked_ =
            !attempt([&] { instances = registry_.requestStop(instances); }); // a copy: kept on failure
        // Set whether or not the write went through, so the rows passed on for signalling carry
        // the request even when the registry does not.
        for (auto& instance : instances)
            instance.stopRequested = true;
        return instances;
    }
    // Before a run is signalled: its own mark, when the first one failed.
    void retry(const RuntimeInstance& instance) {
        // A retry that succeeds does not clear unmarked_, because the flag speaks for the first
        // write over all targets: with three runs, the second and third still need their own call.
        if (unmarked_) attempt([&] { registry_.requestStop({instance}); });
    }
    // Reported once, when there is something to stop.
    void warnIfFailed() {
        if (!unmarked_ || warned_) return;
        warned_ = true;
        printErrorLine(styledWarning("Could not record the stop request in the runtime registry (" + error_ +
                                     "); stopping anyway."));
    }

  private:
    // Turns a std::exception from the write into false, which lets the stop go on. The first
    // message is the one kept for the warning.
    template <class F> bool attempt(F&& write) {
        try {
            write();
            return true;
        } catch (const std::exception& error) {
            if (error_.empty()) error_ = error.what();
            return false;
        }
    }

    RuntimeRegistry& registry_;
    bool unmarked_ = false; // the first marking failed: each run is marked on its own before its ladder
    bool warned_ = false;
    std::string error_;
};

// Finds the runs to stop and marks them before one is signalled. The list can come back empty only
// for --all: a slug with nothing to stop leaves through exitWith instead.
std::vector<RuntimeInstance> resolveTargets(RuntimeRegistry& registry, StopMarks& marks,
                                            const StopOptions& options) {
    if (options.all) {
        // This list, read before the marking, decides what gets signalled; the marks do not.
        std::vector<RuntimeInstance> live = registry.liveInstances();
        marks.markAll();
        for (auto& instance : live)
            instance.stopRequested = true;
        return live;
    }
    if (!options.slug) notFound("", options.json, true);
    const std::string& slug = *options.slug;
    std::optional<CommandConfig> saved;
    // A lookup that throws leaves saved empty, and the slug is then tried as an ad-hoc name, so
    // ad-hoc runs can still be stopped when the catalogue cannot be read.
    try {
        saved = findCommand(slug);
    } catch (...) {
    }
    if (saved) {
        auto marked = marks.mark(registry.instancesForCommand(saved->id.toString()));
        if (marked.empty()) {
            if (options.json)
                printJson(resultJson(slug, 0, {}, {}, exitcode::notRunning));
            else
                printLine(slug + " is known but not running.");
            // A status of its own, apart from notFound, lets a script tell a mistyped slug from a
            // command that is already down.
            exitWith(exitcode::notRunning);
        }
        return marked;
    }
    auto marked = marks.mark(registry.adHocInstances(slug));
    if (marked.empty()) notFound(slug, options.json, false);
    return marked;
}

// Marks the runs through resolveTargets, then claims, signals, deletes and releases them one at a
// time, and prints results only after the loop. Each path ends in exitWith, so there is no normal
// return.
void runStop(const StopOptions& options) {
    std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    if (!registry) {
        if (options.json) {
            Json object = Json::object();
            object["state"] = "registry_error";
            object["httpStatus"] = 500;
            printJson(object);
        } else {
            printErrorLine("500 — registry error");
        }
        exitWith(exitcode::storeUnavailable);
    }
    StopMarks marks(*registry);
    std::vector<RuntimeInstance> targets = resolveTargets(*registry, marks, options);
    // With `stop web --all` the slug played no part in choosing the runs, so it is dropped from
    // the report too.
    std::optional<std::string> slug = options.all ? std::nullopt : options.slug;
    // Having nothing to stop is a success for --all, unlike a slug that is known but idle. Leaving
    // here also keeps the marking warning quiet when no run is affected.
    if (options.all && targets.empty()) {
        if (options.json)
            printJson(resultJson(std::nullopt, 0, {}, {}, exitcode::success));
        else
            printLine("0 processes stopped.");
        exitWith(exitcode::success);
    }
    marks.warnIfFailed();
    // Another stop working on the same run at the same time is waited for, and what it ended is its
    // own to report: each stop lists only the runs it signalled.
    StopClaims claims(RuntimeRegistry::defaultPath().parent_path() / stopClaimsFileName);
    std::vector<StoppedInstance> stopped, failed, stoppedElsewhere;
    for (const auto& instance : targets) {
        const StopClaims::Outcome claim = claims.claim(instance.instanceId);
        // Having waited means another stop held this run, so it may be gone although the row in
        // hand still lists it. If it has not ended, the other stop did not manage it and this one
        // goes on to signal it.
        if (claim == StopClaims::Outcome::claimedAfterWait && instance.hasEnded(*registry)) {
            claims.release(instance.instanceId);
            stoppedElsewhere.push_back({instance.leafPid, instance.displayName, std::nullopt});
            continue;
        }
        marks.retry(instance);
        // An empty result means the run was not stopped; its registry row is then kept, as only a
        // stopped run's row is deleted.
        if (auto signal = instance.stopInstance(*registry, options.force)) {
            // The run has been stopped by now, so a row that cannot be deleted does not turn the
            // result into a failure.
            try {
                registry->deleteInstance(instance.instanceId);
            } catch (...) {
            }
            stopped.push_back({instance.leafPid, instance.displayName, signal});
        } else {
            failed.push_back({instance.leafPid, instance.displayName, std::nullopt});
        }
        // Released after the row is deleted, so a stop waiting for this claim checks hasEnded
        // against a registry that already shows the outcome.
        claims.release(instance.instanceId);
    }
    // Any instance left running is a failure, even next to ones that stopped.
    int exitCode = failed.empty() ? exitcode::success : exitcode::failure;
    if (options.json) {
        printJson(resultJson(slug, targets.size(), stopped, failed, exitCode));
    } else {
        for (const auto& instance : stopped)
            printLine("Stopped " + shown(instance.name) + " (pid " + std::to_string(instance.pid) + ").");
        for (const auto& instance : failed)
            printLine("⚠ Failed to stop " + shown(instance.name) + " (pid " + std::to_string(instance.pid) +
                      ").");
        for (const auto& instance : stoppedElsewhere)
            printLine(shown(instance.name) + " (pid " + std::to_string(instance.pid) +
                      ") was stopped by another stop at the same time.");
        // Counts only what this stop ended. With three runs, two stopped here and one by another
        // stop, it prints "2 processes stopped." and the status is still success.
        if (options.all) printLine(std::to_string(stopped.size()) + " processes stopped.");
    }
    exitWith(exitCode);
}

} // namespace

void addStopCommand(CLI::App& root) {
    // Static because the callback runs during parsing, after this function has returned, and the
    // bound flags write to it then. It also lets the lambdas use it without a capture.
    static StopOptions options;
    CLI::App* command = root.add_subcommand("stop", stopAbstract);
    command->footer(stopDiscussion);
    command->add_option_function<std::string>(
        "slug", [](const std::string& value) { options.slug = value; }, "The slug of the command to stop");
    command->add_flag("--all", options.all, "Stop all running commands");
    command->add_flag("--force", options.force, "SIGKILL immediately instead of graceful signal hierarchy");
    command->add_flag("--json", options.json, "Emit JSON output");
    command->callback([] { runStop(options); });
}

} // namespace runyard::cli
