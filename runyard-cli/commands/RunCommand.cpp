/*
 * Works out what to run, refuses or replaces a run that is already live, checks the working
 * directory and hands over to a supervisor. runRunCommand fixes that order and ends in either a
 * detached launch or supervision in the foreground. The callback set by configureRunCommand
 * validates the options before it, and `start` reaches the same code by parsing its arguments
 * through the same declarations. The detached-manager flag and a given instance id are left in
 * runstate rather than passed along.
 */
#include "runyard-cli/commands/RunCommand.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/supervision/DetachedLauncher.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/supervision/RunState.h"
#include "runyard-cli/supervision/RunSupervisor.h"
#include "runyard-cli/console/TextUtilities.h"
#include "runyard-cli/commands/SecondsOption.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Uuid.h"

namespace runyard::cli {

namespace {

constexpr const char* runAbstract =
    "Run a saved command, or an arbitrary one with --command (interactive picker if no slug)";

constexpr const char* runDiscussion = "Pass a saved <slug>, or run an arbitrary command ad-hoc with\n"
                                      "--command \"…\" (optionally --name <handle> and --dir <path>).\n"
                                      "Ad-hoc commands are NOT saved to your command list, but are managed\n"
                                      "like any run: visible to `status`/`stop` by their --name slug.\n"
                                      "\n"
                                      "If the command is already running, `run` refuses and exits 47 rather\n"
                                      "than starting a second instance. Use --restart to replace it, or\n"
                                      "--allow-multiple to deliberately run more than one.\n"
                                      "\n"
                                      "With --detach the process is launched in the background and `run`\n"
                                      "returns as soon as it is up — identical to `runyard start`.\n"
                                      "Output is captured either way; read it back with `runyard logs`.";

// An optional text option: the value lands in `target` only when the option was given.
void addOptionalText(CLI::App& command, const std::string& name, std::optional<std::string>& target,
                     const std::string& help) {
    // The callback keeps a reference to `target` and writes to it during parsing, so the optional
    // must outlive this call.
    command.add_option_function<std::string>(
        name, [&target](const std::string& value) { target = value; }, help);
}

// Yields a target with a command id for a saved command and one without for --command;
// liveInstancesOf later chooses its lookup by that difference. None means that there is nothing to
// run, because the catalogue is empty or the picker gave no choice. An unknown slug does not
// return but ends with notFound.
std::optional<RunTarget> selectTarget(const RunOptions& options) {
    if (options.command) {
        if (options.slug) throw ValidationError("Pass either a saved <slug> or --command, not both.");
        // Trimming comes before the test for empty, so a command made only of blanks or line
        // breaks is refused too.
        std::string text = trimBlanksAndLineBreaks(straightenQuotes(*options.command));
        if (text.empty()) throw ValidationError("--command cannot be empty.");
        RunTarget target;
        // A name given is the run's handle: one that is empty or forms no slug could not be named again.
        if (options.name) validatedNameOption(*options.name);
        // Without --name, "/usr/bin/python3 app.py" is named "python3", and the slug below is
        // formed from that name.
        target.config.name = options.name ? *options.name : adHocName(text);
        target.config.command = text;
        // With an error code, current_path gives an empty path on failure instead of throwing.
        std::error_code error;
        target.config.workingDirectory =
            options.dir ? *options.dir : std::filesystem::current_path(error).string();
        target.config.autoRestart = false;
        target.config.restartDelaySeconds = 5;
        target.slug = slugify(target.config.name);
        return target;
    }
    // A saved command keeps its own name and slug, so --name would have no effect here and is
    // refused rather than ignored.
    if (options.name) throw ValidationError("--name is only valid together with --command (ad-hoc run).");
    auto database = openDatabase();
    std::vector<SlugEntry> table = slugTable(database->fetchCommands());
    std::optional<SlugEntry> chosen;
    if (!options.slug) {
        if (table.empty()) {
            printLine("No saved commands. Use 'runyard new' to create one.");
            return std::nullopt;
        }
        chosen = pickCommand(table);
        if (!chosen) return std::nullopt;
    } else {
        const SlugEntry* entry = findEntry(table, *options.slug);
        if (!entry) {
            printLine(styledError("Command '" + *options.slug +
                                  "' not found. Run 'runyard list' to see available commands."));
            // This call must not return: the line after the block dereferences `entry`, which is
            // null here.
            exitWith(exitcode::notFound);
        }
        chosen = *entry;
    }
    return RunTarget{chosen->command, chosen->slug, chosen->command.id.toString()};
}

// Ad-hoc runs have no command id and are found by slug. A failed lookup counts as no live
// instance, so it lets the new run go ahead instead of blocking it.
std::vector<RuntimeInstance> liveInstancesOf(RuntimeRegistry& registry, const RunTarget& target) {
    try {
        return target.commandId ? registry.instancesForCommand(*target.commandId)
                                : registry.adHocInstances(target.slug);
    } catch (...) {
        return {};
    }
}

// Refuses a second instance, or with --restart stops the running ones first.
void checkAlreadyRunning(const RunOptions& options, const RunTarget& target) {
    const auto& registry = runstate::runRegistry();
    // With no registry there is nothing to compare with, so the run goes on after a warning. This
    // stands before the --allow-multiple test because the warning holds for those runs as well.
    if (!registry) {
        printErrorLine(
            styledError("⚠ Runtime registry unavailable — this run will not be visible to 'runyard "
                        "status' or stoppable with 'runyard stop'."));
        return;
    }
    // A background manager skips the check because the `run --detach` that launches it has already
    // made it, before calling runDetached.
    if (options.allowMultiple || options.detachedManager) return;
    std::vector<RuntimeInstance> live = liveInstancesOf(*registry, target);
    if (live.empty()) return;
    if (options.restart) {
        // Marked first, so whoever supervises them does not bring them back behind our back.
        try {
            // If marking fails, `live` keeps the list read before, and stopping is still tried
            // with it.
            live = registry->requestStop(live);
        } catch (...) {
        }
        for (const auto& instance : live) {
            // One instance that cannot be stopped ends the whole restart before the new run is
            // launched. Those stopped earlier in the loop stay stopped.
            if (!instance.stopInstance(*registry, false)) {
                printErrorLine(styledError("Could not stop the running instance of " + target.slug +
                                           " (pid " + std::to_string(instance.leafPid) + ")."));
                exitWith(exitcode::failure);
            }
            try {
                // The stop has been reported as successful by now, so a row that cannot be deleted
                // does not hold up the new run.
                registry->deleteInstance(instance.instanceId);
            } catch (...) {
            }
        }
        return;
    }
    const RuntimeInstance& first = live.front();
    // The message names the first instance and counts the others: three live ones add " and 2
    // more", a single one adds nothing.
    std::string more = live.size() >= 2 ? " and " + std::to_string(live.size() - 1) + " more" : "";
    printErrorLine(styledError(target.slug + " is already running (pid " + std::to_string(first.leafPid) +
                               ", up " + formatUptime(secondsSince(first.startedAt)) + ")" + more + "."));
    printErrorLine("  Use --restart to stop it first, or --allow-multiple to run another instance.");
    exitWith(exitcode::alreadyRunning);
}

// The hidden options are for the tool's own background manager only.
void validateManagerOptions(const RunOptions& options) {
    if (!options.instanceIdOverride) return;
    if (!options.detachedManager)
        throw ValidationError("--__instance-id is only valid together with --__detached-manager.");
    if (!platform::Uuid::parse(*options.instanceIdOverride))
        throw ValidationError("--__instance-id must be a UUID.");
    // Parsed and printed again so that the lookup uses the same spelling that runRunCommand stores
    // in runstate::currentInstanceId.
    std::string id = platform::Uuid::parse(*options.instanceIdOverride)->toString();
    const auto& registry = runstate::runRegistry();
    // Without a registry the id counts as free; a registry that is there but fails to answer
    // counts as holding it.
    bool exists = false;
    if (registry) {
        try {
            exists = registry->instance(id).has_value();
        } catch (...) {
            exists = true; // cannot tell: do not risk two runs under one id
        }
    }
    if (exists) throw ValidationError("--__instance-id " + id + " is already registered.");
}

} // namespace

void configureRunCommand(CLI::App& command, RunOptions& options) {
    command.description(runAbstract);
    command.footer(runDiscussion);
    addOptionalText(command, "slug", options.slug, "The slug identifier for the command to run");
    addOptionalText(command, "--dir", options.dir, "Override the saved working directory");
    addOptionalText(command, "--command", options.command,
                    "Run an arbitrary command ad-hoc (not saved to your command list)");
    addOptionalText(command, "--name", options.name,
                    "Name/handle for an ad-hoc --command run (used by status/stop)");
    command.add_flag("--restart", options.restart,
                     "Stop the existing instance first instead of refusing to start");
    command.add_flag("--allow-multiple", options.allowMultiple,
                     "Start another instance even if one is already running");
    command.add_flag("-d,--detach", options.detach,
                     "Run in the background and return immediately (same as `runyard start`)");
    addSecondsOption(command, "--detach-timeout", options.detachTimeout,
                     "Seconds to wait for a --detach launch to come up (default 10)");
    // Here CLI11 itself refuses a text that is not a number, whereas --detach-timeout stores it as
    // NaN and leaves the refusal to validateRunOptions.
    command.add_option("--detach-settle", options.detachSettle,
                       "Seconds a --detach launch must stay up before it counts as started (default 0.75)");
    command.add_flag("--json", options.json, "Emit JSON output (with --detach)");
    // An empty group name keeps the option out of the help while it can still be parsed.
    command.add_flag("--__detached-manager", options.detachedManager)->group("");
    addOptionalText(command, "--__instance-id", options.instanceIdOverride, "");
    command.get_option("--__instance-id")->group("");
    // Runs inside parse(). Validation comes first, so a bad combination of options is refused
    // before the catalogue is opened or an instance is stopped.
    command.callback([&options] {
        validateRunOptions(options);
        runRunCommand(options);
    });
}

void addRunCommand(CLI::App& root) {
    // Static because the callbacks hold references to it and fire after this function has
    // returned.
    static RunOptions options;
    CLI::App* command = root.add_subcommand("run", runAbstract);
    configureRunCommand(*command, options);
}

void validateRunOptions(const RunOptions& options) {
    if (options.restart && options.allowMultiple)
        throw ValidationError("Pass either --restart or --allow-multiple, not both.");
    if (options.detach && !options.slug && !options.command)
        throw ValidationError(
            "--detach needs an explicit <slug> or --command — there is no picker to answer.");
    if (options.json && !options.detach)
        throw ValidationError(
            "--json applies to --detach; a foreground run streams the command's own output.");
    // The negated form also refuses NaN, for which every ordered comparison is false;
    // `detachTimeout <= 0` would let it through.
    if (!(options.detachTimeout > 0)) throw ValidationError("--detach-timeout must be greater than 0.");
    if (options.detachSettle < 0) throw ValidationError("--detach-settle cannot be negative.");
}

void runRunCommand(const RunOptions& options) {
    runstate::detachedManager = options.detachedManager;
    // A background manager's standard error is the launcher's pipe until the launcher returns; a line
    // written after that must not end the manager.
    if (options.detachedManager) signal(SIGPIPE, SIG_IGN);
    std::optional<RunTarget> target = selectTarget(options);
    // Having nothing to run, as after "q" in the picker, counts as success and not as an error.
    if (!target) exitWith(exitcode::success);
    validateManagerOptions(options);
    checkAlreadyRunning(options, *target);

    // --dir wins over the saved directory. `dir` keeps the text as written for messages, while
    // `expanded` is the path that is tested and used.
    std::string dir = options.dir ? *options.dir : target->config.workingDirectory;
    std::string expanded = platform::expandTilde(dir);
    std::error_code error;
    if (!std::filesystem::is_directory(expanded, error)) {
        // Only chooses the wording, so that a plain file in this place is not reported as missing.
        const bool exists = std::filesystem::exists(expanded, error);
        printLine(styledError("Working directory '" + dir +
                              (exists ? "' is not a directory." : "' does not exist.")));
        // No supervisor has started at this point, so the failure is recorded from here.
        recordExit(exitcode::failure, *target);
        exitWith(exitcode::failure);
    }

    // The second condition keeps a background manager from launching a further one if it is given
    // --detach as well; it goes on to supervise the command itself.
    if (options.detach && !options.detachedManager) {
        // Filled by position, so the values must follow the order DetachedRequest expects.
        // Swapping neighbours of the same type, such as the last two flags, would still compile.
        DetachedRequest request{
            target->config,        target->slug,         target->commandId,           expanded,
            options.detachTimeout, options.detachSettle, options.command.has_value(), options.json};
        runDetached(request);
        return;
    }
    // validateManagerOptions has already refused anything that is not a UUID, so the dereference
    // holds.
    if (options.instanceIdOverride)
        runstate::currentInstanceId = platform::Uuid::parse(*options.instanceIdOverride)->toString();
    superviseForeground(*target, expanded, dir, options.command.has_value());
}

// "/usr/bin/python3 -m http.server" gives "python3", and "./tools/" loses its last slash and gives
// "tools". A word of slashes only gives "/", and a text of spaces only gives "command". Only the
// space character separates words here.
std::string adHocName(std::string_view commandText) {
    std::string_view first;
    size_t i = 0;
    while (i < commandText.size() && commandText[i] == ' ')
        ++i;
    // When the text holds only spaces, `i` equals its size; substr allows that position and gives
    // an empty word.
    size_t end = commandText.find(' ', i);
    first = commandText.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (first.empty()) return "command";
    std::string word(first);
    while (word.size() > 1 && word.back() == '/')
        word.pop_back();
    if (word == "/") return "/";
    size_t slash = word.rfind('/');
    std::string last = slash == std::string::npos ? word : word.substr(slash + 1);
    return last.empty() ? "command" : last;
}

std::optional<SlugEntry> pickCommand(const std::vector<SlugEntry>& table) {
    printLine("\nSelect a command to run:\n");
    size_t nameWidth = 0;
    // Measured on the text as shown() gives it, since that is what the rows print; measuring the
    // stored name could put the columns out of line.
    for (const auto& entry : table)
        nameWidth = std::max(nameWidth, characterCount(shown(entry.command.name)));
    nameWidth += 4;
    size_t numberWidth = std::to_string(table.size()).size();
    for (size_t k = 0; k < table.size(); ++k) {
        printLine("  " + padRight(std::to_string(k + 1), numberWidth) + ") " +
                  padRight(shown(table[k].command.name), nameWidth) + dim(shown(table[k].command.command)));
    }
    std::string prompt = "\nEnter number (1-" + std::to_string(table.size()) + "): ";
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    // The prompt does not end in a line break, so it has to be flushed before the program waits
    // for input.
    std::fflush(stdout);
    std::string answer;
    // End of input counts as no choice, just like an empty line or "q".
    if (!std::getline(std::cin, answer)) return std::nullopt;
    answer = trimBlanks(answer);
    if (answer.empty() || answer == "q" || answer == "Q") return std::nullopt;
    bool numeric = true;
    size_t start = (answer[0] == '+' || answer[0] == '-') ? 1 : 0;
    // Needs at least one digit after an optional sign and allows at most 18, which always fit in a
    // long long, so std::stoll cannot throw for overflow. "+3" reads as 3, "-1" passes here and
    // fails the range test below, and a lone "-" is refused.
    if (start >= answer.size() || answer.size() - start > 18) numeric = false;
    for (size_t k = start; numeric && k < answer.size(); ++k)
        numeric = answer[k] >= '0' && answer[k] <= '9';
    long long number = numeric ? std::stoll(answer) : 0;
    if (!numeric || number < 1 || number > static_cast<long long>(table.size())) {
        printLine(styledError("Invalid selection."));
        return std::nullopt;
    }
    // The list is numbered from 1 and the table from 0, so the answer "3" picks table[2]; the
    // range test above keeps the index valid.
    return table[static_cast<size_t>(number - 1)];
}

} // namespace runyard::cli
