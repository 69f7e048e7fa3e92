// `runyard wait`: blocks until a command is running, ready or stopped, polling the runtime registry.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/probes/ReadinessProbes.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/commands/WaitOptions.h"
#include "runyard-cli/commands/SecondsOption.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

namespace {

constexpr const char* waitAbstract =
    "Block until a command is running, ready, or stopped — returning the moment it is";

constexpr const char* waitDiscussion =
    "Polls Runyard's runtime registry and returns as soon as the condition is met; the\n"
    "timeout is only a ceiling. Designed to replace `until runyard status …; do sleep 1; done`\n"
    "in agent scripts.\n"
    "\n"
    "Conditions (--for):\n"
    "  running   (default) succeed once the process is registered and alive.\n"
    "  stopped             succeed once it has no live instance (never started, stopped,\n"
    "                      or exited) — the same rule `status` uses. A command waiting\n"
    "                      to auto-restart is still live, so it is not stopped.\n"
    "\n"
    "Readiness (--port / --http) refines `running`: succeed only once the process is alive AND\n"
    "the TCP port accepts a connection (or the URL returns a 2xx/3xx response). If the process\n"
    "exits before becoming ready, wait fails fast with exit 205 — it does not burn the timeout.\n"
    "\n"
    "Short commands: a plain `wait <slug>` (no probe) succeeds if the command is running OR has\n"
    "already exited cleanly (exit 0). A non-zero exit is propagated as wait's exit code.\n"
    "\n"
    "Exit codes: 0 met · 1 catalogue unavailable · 44 (printed 404) not found · 64 invalid\n"
    "arguments · 124 timed out · 205 exited before ready · 244 (printed 500) registry\n"
    "error · otherwise the command's own non-zero exit code.\n"
    "Use --json for machine-readable output suitable for scripts and AI agents.";

using Clock = std::chrono::steady_clock;

// Rounds to one decimal for text output, so 12.34 becomes "12.3s"; the JSON record keeps two.
std::string formatSeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
    return buffer;
}

// Holds one wait from slug lookup to outcome. An outcome that counts as success is printed and
// returns from run; the others end the process in finish, so code after a call to them is not
// reached.
class Wait {
  public:
    Wait(const WaitOptions& options, RuntimeRegistry& registry) : options_(options), registry_(registry) {}

    void run() {
        displayName_ = options_.slug;
        // A saved command is followed by its id and a slug without one as an ad-hoc run. An unset
        // commandId_ is what tells currentInstances to look up ad-hoc rows.
        if (std::optional<CommandConfig> saved = findCommandOrAdHoc(options_.slug)) {
            displayName_ = saved->name;
            commandId_ = saved->id.toString();
        } else if (!knownAdHocSlug()) {
            reportNotFound();
        }
        // Exits are looked up under the same identity as the runs: the id of a saved command,
        // otherwise the slug.
        exitKey_ = commandId_ ? *commandId_ : options_.slug;
        probe_ = makeProbe(options_.port, options_.http);
        // Two clocks are read on purpose. The steady one measures the timeout and elapsed time, so
        // a change of the system clock cannot stretch or cut the wait; the wall-clock one is for
        // comparison with timestamps in the registry.
        start_ = Clock::now();
        startTime_ = platform::now();
        // Reaches five seconds back so that a short command that finished just before the wait
        // began still counts. An exit two seconds old is inside the window; one from a minute ago
        // is not, and would say nothing about the run being waited for.
        since_ = startTime_ - std::chrono::seconds(5);
        // The cap keeps the conversion to clock ticks from overflowing: 1e9 seconds is 1e18
        // nanoseconds, while a signed 64-bit count ends near 9.2e18. An infinite timeout is
        // brought down to the same value.
        auto deadline = start_ + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(std::min(options_.timeout, 1e9)));
        auto interval = std::chrono::duration<double>(std::min(options_.interval, 1e9));

        // Polling comes before the deadline test, so even a tiny timeout gets one look at the
        // registry, and a condition met on the last poll wins over the timeout.
        while (true) {
            if (poll()) return;
            if (Clock::now() >= deadline) reportTimeout();
            std::this_thread::sleep_for(interval);
        }
    }

  private:
    // One poll; true when an outcome that returns normally was reported (others end the process).
    bool poll() {
        std::optional<std::vector<RuntimeInstance>> instances = currentInstances();
        // The option accepts only two values, so past this branch the condition is "running", with
        // or without a probe.
        if (options_.condition == "stopped") {
            // A registry that cannot be read says nothing about the run: keep polling.
            if (instances && instances->empty()) {
                reportStopped();
                return true;
            }
            return false;
        }
        // A failed read is not an empty one. Treating it as empty would let a recent exit be
        // reported while a newer run may be alive.
        if (!instances) return false;
        // Live runs are considered before exits, so a restarted command counts as running even if
        // its previous run exited within the window.
        std::vector<RuntimeInstance> alive;
        for (const auto& row : *instances)
            if (row.liveness() == InstanceLiveness::leafAlive) alive.push_back(row);
        if (!alive.empty()) {
            // Without a probe a live process is enough. With one, the process must be alive first,
            // which keeps a port answered by some other program from passing as ready when this
            // command is not running.
            if (!probe_) {
                reportLive("running", alive);
                return true;
            }
            if ((*probe_)()) {
                reportLive("ready", alive);
                return true;
            }
            return false;
        }
        // Rows remain but none has a live process, as when a command waits to restart. A recorded
        // exit is not final then, so polling goes on.
        if (!instances->empty()) return false;
        auto exit = latestExit();
        // No run and no recent exit: the command may not have started yet, so a wait issued ahead
        // of `run` keeps going until the timeout.
        if (!exit) return false;
        // With a probe, a clean exit is a failure too, since nothing is left to become ready. This
        // call does not return, so the tests below apply only to a plain wait.
        if (probe_) reportExitedBeforeReady(exit->exitCode);
        if (exit->exitCode == 0) {
            reportExitedCleanly();
            return true;
        }
        reportExit(exit->exitCode);
        return false;
    }

    // An empty list means the registry was read and holds no run; nullopt means it could not be
    // read. poll depends on the difference.
    std::optional<std::vector<RuntimeInstance>> currentInstances() {
        try {
            auto rows = commandId_ ? registry_.instancesForCommand(*commandId_)
                                   : registry_.adHocInstances(options_.slug);
            // Takes the name from the run itself. With no rows the earlier name stays, so a
            // message about an ended run can still name it.
            if (!rows.empty()) displayName_ = rows.front().displayName;
            return rows;
        } catch (...) {
            return std::nullopt;
        }
    }

    // A slug that names no saved command is an ad-hoc run's only while a run of it is registered or
    // one has exited. A registry that cannot be read proves nothing: the slug is waited for.
    bool knownAdHocSlug() {
        try {
            // The default Timestamp sets no recent limit here, unlike since_. An ad-hoc run that
            // exited an hour ago makes its slug known, so `--for stopped` succeeds at once, while
            // a plain wait keeps polling for a new run.
            return !registry_.adHocInstances(options_.slug).empty() ||
                   registry_.latestExit(options_.slug, Timestamp{}).has_value();
        } catch (...) {
            return true;
        }
    }

    // A failed read gives the same answer as no exit. In poll that means another try; in
    // reportStopped the code is just left out.
    std::optional<RuntimeExit> latestExit() {
        try {
            return registry_.latestExit(exitKey_, since_);
        } catch (...) {
            return std::nullopt;
        }
    }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    Json record(const std::string& state, double waited) const {
        Json object = Json::object();
        object["slug"] = options_.slug;
        object["state"] = state;
        // Keeps two decimals: 1.23456 becomes 123.456, rounds to 123 and is written as 1.23.
        object["waitedSeconds"] = std::round(waited * 100.0) / 100.0;
        return object;
    }

    // "● <name>" and the rest, coloured on a terminal.
    std::string dotLine(std::string_view glyphColour, const std::string& statePart,
                        const std::string& tail) const {
        return styled(glyphColour, "●") + " " + bold(shown(displayName_)) + statePart + dim(tail);
    }

    // state is "ready" only when a probe passed. Text output names the first live pid, while JSON
    // lists every live instance.
    void reportLive(const std::string& state, const std::vector<RuntimeInstance>& alive) {
        double waited = elapsed();
        if (options_.json) {
            Json object = record(state, waited);
            // Every row here tested leafAlive a moment ago.
            const std::vector<InstanceLiveness> states(alive.size(), InstanceLiveness::leafAlive);
            object["instances"] = toJson(CLIInstanceJSON::make(alive, states, platform::now()));
            printJson(object);
            return;
        }
        if (state == "running") {
            printLine(dotLine(ansi::green, " — running (pid " + std::to_string(alive.front().leafPid) + ") ",
                              "in " + formatSeconds(waited)));
        } else {
            // Reached only with a probe, so a missing port means the URL is set;
            // validateWaitOptions has already refused both together.
            std::string endpoint = options_.port ? "port " + std::to_string(*options_.port) : *options_.http;
            printLine(dotLine(ansi::green, " — ready ", "(" + endpoint + ") in " + formatSeconds(waited)));
        }
    }

    void reportExitedCleanly() {
        double waited = elapsed();
        if (options_.json) {
            Json object = record("exited", waited);
            object["exitCode"] = 0;
            printJson(object);
            return;
        }
        printLine(dotLine(ansi::green, " — exited cleanly ", "(code 0) in " + formatSeconds(waited)));
    }

    [[noreturn]] void reportExitedBeforeReady(int32_t code) {
        reportExitFailure(code, " exited (code " + std::to_string(code) + ") before becoming ready after ",
                          exitcode::exitedBeforeReady);
    }

    [[noreturn]] void reportExit(int32_t code) {
        reportExitFailure(code, " exited with code " + std::to_string(code) + " after ", code);
    }

    // code is what the command exited with and is shown to the user; status is what wait itself
    // exits with. For a command that exits with 3, a plain wait passes 3 for both, while a wait
    // with a probe shows 3 and ends with exitedBeforeReady.
    [[noreturn]] void reportExitFailure(int32_t code, const std::string& middle, int status) {
        double waited = elapsed();
        if (options_.json) {
            Json object = record("exited", waited);
            object["exitCode"] = code;
            printJson(object);
        } else {
            printErrorLine(styledError(shown(displayName_) + middle + formatSeconds(waited) + "."));
        }
        finish(status);
    }

    void reportStopped() {
        double waited = elapsed();
        // May be empty, for a command that was never started or whose exit is older than since_.
        // The code is then omitted, not reported as 0.
        auto exit = latestExit();
        if (options_.json) {
            Json object = record("stopped", waited);
            if (exit) object["exitCode"] = exit->exitCode;
            printJson(object);
            return;
        }
        std::string code = exit ? " (code " + std::to_string(exit->exitCode) + ")" : "";
        printLine(dotLine(ansi::yellow, " — stopped" + code + " ", "in " + formatSeconds(waited)));
    }

    [[noreturn]] void reportNotFound() {
        printCommandNotFound(options_.slug, options_.json);
        finish(exitcode::notFound);
    }

    [[noreturn]] void reportTimeout() {
        double waited = elapsed();
        if (options_.json) {
            printJson(record("timeout", waited));
        } else {
            // The condition still reads "running" when a probe is set, so the message looks at the
            // probe options to name what was really awaited.
            std::string target = (options_.port || options_.http) ? "ready" : options_.condition;
            printErrorLine(styledError("Timed out after " + formatSeconds(waited) + " waiting for '" +
                                       shown(displayName_) + "' to be " + target + "."));
        }
        finish(exitcode::timedOut);
    }

    // Only the wait command ends the process directly.
    [[noreturn]] static void finish(int status) {
        // std::exit does not unwind the stack, so locals such as the Wait object are not
        // destroyed. Output is pushed out first.
        std::fflush(stdout);
        std::cout.flush();
        std::exit(status);
    }

    // Both references must outlive the wait: the options are static in addWaitCommand, and its
    // callback holds the registry's shared_ptr while run executes.
    const WaitOptions& options_;
    RuntimeRegistry& registry_;
    std::string displayName_;
    std::optional<std::string> commandId_;
    std::string exitKey_;
    // Empty when no readiness was asked for; poll then accepts a live process alone.
    std::optional<ReadinessProbe> probe_;
    Clock::time_point start_;
    Timestamp startTime_{};
    Timestamp since_{};
};

} // namespace

// Called after parsing, so these checks see the options together, whatever order they were typed
// in.
void validateWaitOptions(const WaitOptions& options) {
    if (options.port && options.http) throw ValidationError("Pass either --port or --http, not both.");
    if (options.condition == "stopped" && (options.port || options.http))
        throw ValidationError(
            "--port/--http imply waiting for readiness and can't combine with --for stopped.");
    if (options.port && (*options.port < 1 || *options.port > 65535))
        throw ValidationError("--port must be between 1 and 65535.");
    // Written as a negated comparison so that NaN is refused too: `timeout <= 0` would be false
    // for it and let it through.
    if (!(options.timeout > 0)) throw ValidationError("--timeout must be greater than 0.");
    if (!(options.interval > 0)) throw ValidationError("--interval must be greater than 0.");
    if (options.http) {
        std::string scheme = urlScheme(*options.http);
        // A value without a scheme passes this check; only a scheme other than these two is
        // refused.
        if (!scheme.empty() && scheme != "http" && scheme != "https")
            throw ValidationError("--http wants an http:// or https:// URL.");
    }
}

void addWaitCommand(CLI::App& root) {
    static WaitOptions options;
    CLI::App* command = root.add_subcommand("wait", waitAbstract);
    command->footer(waitDiscussion);
    command->add_option("slug", options.slug, "The slug of the command to wait for")->required();
    addSecondsOption(*command, "--timeout", options.timeout,
                     "Maximum seconds to wait before giving up (default 30)");
    addSecondsOption(*command, "--interval", options.interval, "Seconds between polls (default 0.1)");
    command->add_option("--for", options.condition, "Condition to wait for: running (default) or stopped")
        ->check(CLI::IsMember({"running", "stopped"}))
        ->default_str("running");
    // Clamped before narrowing to int, so a huge number cannot wrap into a valid port: 4294967376
    // would become 80, but is held at 65536 and then refused by validateWaitOptions. Low values
    // are held at -1 for the same reason.
    command->add_option_function<int64_t>(
        "--port",
        [](const int64_t& value) { options.port = static_cast<int>(std::clamp<int64_t>(value, -1, 65536)); },
        "Ready only once this TCP port on 127.0.0.1 accepts a connection");
    command->add_option_function<std::string>(
        "--http", [](const std::string& value) { options.http = value; },
        "Ready only once this URL returns a 2xx/3xx response (e.g. http://127.0.0.1:5000)");
    command->add_flag("--json", options.json, "Emit JSON output");
    command->callback([] {
        validateWaitOptions(options);
        std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
        if (!registry) {
            printErrorLine("500 — registry error");
            std::fflush(stdout);
            std::exit(exitcode::storeUnavailable);
        }
        // A normal return from run means the condition was met or the command exited cleanly; the
        // other outcomes have ended the process by then.
        Wait(options, *registry).run();
    });
}

} // namespace runyard::cli
