/*
 * Adds the delete subcommand, which removes a saved command from the catalogue once its live
 * instances, if there are some, have been stopped. runDelete finds the command by slug, asks the
 * runtime registry for its live instances, and then refuses, stops them under --force, or goes
 * straight on. The delete itself comes after these checks, so a refusal or a failed stop ends the
 * process with the record still in place. With --json both the result and these errors are printed
 * as JSON, while the exit codes stay the same.
 */
#include <memory>

#include <CLI/CLI.hpp>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {
namespace {

struct DeleteCommand {
    std::string slug;
    bool force = false;
    bool json = false;
};

constexpr const char* deleteDiscussion =
    "Removes the saved command and any stale sidebar row pointing at it. Refuses if the\n"
    "command is currently running, so you cannot orphan a live process by deleting the\n"
    "record that names it; --force stops it first (SIGINT \u2192 SIGTERM \u2192 SIGKILL on the\n"
    "process group) and then deletes.\n"
    "\n"
    "Never prompts for confirmation, on a terminal or otherwise.\n"
    "\n"
    "Exit codes: 0 deleted \u00B7 44 (printed 404) unknown slug \u00B7 46 running and --force\n"
    "was not passed.";

// Adds an s for every count but one: 1 gives "1 instance", while 0 and 2 give "0 instances" and "2
// instances".
std::string plural(size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Without the registry nobody can tell whether the command runs, so nothing is deleted.
[[noreturn]] void failRegistry(const DeleteCommand& args) {
    if (args.json)
        emitCommandError("registry error", args.slug);
    else
        printErrorLine("500 \u2014 registry error");
    // Callers rely on this ending the process, since the code after their call uses a registry or
    // a list that was not obtained.
    exitWith(exitcode::storeUnavailable);
}

// Each marked instance adds one to exactly one of the two counters.
struct StopOutcome {
    size_t stopped = 0;
    size_t failed = 0;
};

// Marks the command's live runs stop-requested, so their supervisors do not restart them, and ends
// each with the shared stop ladder. The supervising side removes its own row; a row whose processes
// are all gone is pruned here, and a row whose manager still lives is never touched.
StopOutcome forceStopInstances(const DeleteCommand& args, const CommandConfig& command,
                               RuntimeRegistry& registry) {
    std::vector<RuntimeInstance> marked;
    try {
        // The whole set is marked before the loop stops the first instance. The loop then works on
        // what requestStop returns, not on the list runDelete fetched earlier.
        marked = registry.requestStop(registry.instancesForCommand(command.id.toString()));
    } catch (const std::exception&) {
        failRegistry(args);
    }
    StopOutcome outcome;
    for (const RuntimeInstance& instance : marked) {
        if (!instance.stopInstance(registry, false)) {
            ++outcome.failed;
            // One failure does not end the loop. With three instances and one that will not stop,
            // the result is stopped 2 and failed 1, and runDelete then keeps the record although
            // two were stopped.
            continue;
        }
        ++outcome.stopped;
        try {
            // The loop's copy dates from before the stop, so the row is read again; an empty
            // result needs no pruning. The instance is already counted as stopped, so an exception
            // here leaves the outcome as it is.
            auto fresh = registry.instance(instance.instanceId);
            if (fresh && fresh->liveness() == InstanceLiveness::dead)
                registry.deleteInstance(instance.instanceId);
        } catch (const std::exception&) {
            // Readers prune dead rows anyway.
        }
    }
    return outcome;
}

void runDelete(const DeleteCommand& args) {
    auto manager = openDatabase();
    std::vector<SlugEntry> table = slugTable(manager->fetchCommands());
    // entry points into table and command below refers into entry, so table must stay alive and
    // unchanged until the last message is printed.
    const SlugEntry* entry = findEntry(table, args.slug);
    if (!entry) {
        if (args.json)
            emitCommandError("command not found", args.slug);
        else
            printErrorLine(styledError(commandNotFoundMessage(args.slug)));
        exitWith(exitcode::notFound);
    }
    const CommandConfig& command = entry->command;

    std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    if (!registry) failRegistry(args);
    std::vector<RuntimeInstance> live;
    try {
        live = registry->instancesForCommand(command.id.toString());
    } catch (const std::exception&) {
        failRegistry(args);
    }

    // Stays at zero when nothing was live, which gives stoppedInstances 0 in the JSON and drops
    // the "Stopped" line from the text.
    StopOutcome outcome;
    if (!live.empty()) {
        if (!args.force) {
            if (args.json)
                emitCommandError("command is running", args.slug);
            else
                printErrorLine(styledError("'" + args.slug + "' is running (" +
                                           plural(live.size(), "instance") +
                                           "). Stop it first, or pass --force to stop and delete."));
            exitWith(exitcode::runningWithoutForce);
        }
        outcome = forceStopInstances(args, command, *registry);
        if (outcome.failed > 0) {
            if (args.json)
                emitCommandError("could not stop running instances", args.slug);
            else
                printErrorLine(styledError("Could not stop " + plural(outcome.failed, "running instance") +
                                           " of '" + args.slug + "'. The command was not deleted."));
            exitWith(exitcode::failure);
        }
    }

    manager->deleteCommand(command.id);
    // Posted after the delete, so that a reader who reloads on this notice no longer finds the
    // record.
    postCommandsChanged();

    if (args.json) {
        Json result = Json::object();
        result["slug"] = args.slug;
        result["name"] = command.name;
        result["deleted"] = true;
        result["stoppedInstances"] = outcome.stopped;
        printJson(result);
        return;
    }
    if (outcome.stopped > 0) printLine("Stopped " + plural(outcome.stopped, "running instance") + ".");
    printLine(styledSuccess("Command '" + args.slug + "' deleted."));
}

} // namespace

void addDeleteCommand(CLI::App& root) {
    // CLI11 keeps references to these fields and fills them during parsing, after this function
    // has returned. The callback's copy of the shared pointer keeps them alive until then.
    auto args = std::make_shared<DeleteCommand>();
    CLI::App* command = root.add_subcommand("delete", "Delete a saved command");
    command->footer(deleteDiscussion);
    command->add_option("slug", args->slug, "The slug of the command to delete")->required();
    command->add_flag("--force", args->force,
                      "Stop the command first if it is running, instead of refusing.");
    command->add_flag("--json", args->json, "Emit JSON output");
    command->callback([args] { runDelete(*args); });
}

} // namespace runyard::cli
