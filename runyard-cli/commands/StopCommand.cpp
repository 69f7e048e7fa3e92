// `runyard stop`: ends the live runs of one command, or of every command, whoever started them.
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/catalogue/Slugs.h"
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

struct StopOptions {
    std::optional<std::string> slug;
    bool all = false;
    bool force = false;
    bool json = false;
};

struct StoppedInstance {
    int32_t pid;
    std::string name;
    std::optional<std::string> signal;
};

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

[[noreturn]] void notFound(const std::string& slug, bool json, bool missingTarget) {
    if (json) {
        Json object = Json::object();
        object["slug"] = slug;
        object["state"] = "not_found";
        object["httpStatus"] = 404;
        printJson(object);
    } else if (missingTarget) {
        printErrorLine("Error: specify a command slug or use --all.");
    } else {
        printErrorLine(styledError("404 — command '" + slug +
                                   "' not found. Run 'runyard list' to see available commands."));
    }
    exitWith(exitcode::notFound);
}

std::vector<RuntimeInstance> resolveTargets(RuntimeRegistry& registry, const StopOptions& options) {
    if (options.all) return registry.requestStopAll();
    if (!options.slug) notFound("", options.json, true);
    const std::string& slug = *options.slug;
    std::optional<CommandConfig> saved;
    try {
        saved = findCommand(slug);
    } catch (...) {
    }
    if (saved) {
        auto marked = registry.requestStop(registry.instancesForCommand(saved->id.toString()));
        if (marked.empty()) {
            if (options.json)
                printJson(resultJson(slug, 0, {}, {}, exitcode::notRunning));
            else
                printLine(slug + " is known but not running.");
            exitWith(exitcode::notRunning);
        }
        return marked;
    }
    auto marked = registry.requestStop(registry.adHocInstances(slug));
    if (marked.empty()) notFound(slug, options.json, false);
    return marked;
}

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
    std::vector<RuntimeInstance> targets = resolveTargets(*registry, options);
    std::optional<std::string> slug = options.all ? std::nullopt : options.slug;
    if (options.all && targets.empty()) {
        if (options.json)
            printJson(resultJson(std::nullopt, 0, {}, {}, exitcode::success));
        else
            printLine("0 processes stopped.");
        exitWith(exitcode::success);
    }
    std::vector<StoppedInstance> stopped, failed;
    for (const auto& instance : targets) {
        if (auto signal = instance.stopInstance(*registry, options.force)) {
            try {
                registry->deleteInstance(instance.instanceId);
            } catch (...) {
            }
            stopped.push_back({instance.leafPid, instance.displayName, signal});
        } else {
            failed.push_back({instance.leafPid, instance.displayName, std::nullopt});
        }
    }
    // Any instance left running is a failure, even next to ones that stopped.
    int exitCode = failed.empty() ? exitcode::success : exitcode::failure;
    if (options.json) {
        printJson(resultJson(slug, targets.size(), stopped, failed, exitCode));
    } else {
        for (const auto& instance : stopped)
            printLine("Stopped " + shown(instance.name) + " (pid " + std::to_string(instance.pid) + ").");
        for (const auto& instance : failed)
            printLine("⚠ Failed to stop " + shown(instance.name) + " (pid " + std::to_string(instance.pid) + ").");
        if (options.all) printLine(std::to_string(stopped.size()) + " processes stopped.");
    }
    exitWith(exitCode);
}

} // namespace

void addStopCommand(CLI::App& root) {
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
