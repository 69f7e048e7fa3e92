/*
 * Creates a saved command, either from flags or by asking at the terminal; the callback set in
 * addNewCommand picks the way once parsing is done. Both ways compare the slug with those of the
 * saved commands and end in saveNewCommand, which writes the row and then announces it. They part
 * on a taken slug: flags report it or, with --if-not-exists, change nothing, while the prompts go
 * on with another slug.
 */
#include <filesystem>
#include <memory>

#include <CLI/CLI.hpp>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/console/Prompts.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/platform/Paths.h"

namespace runyard::cli {
namespace {

struct NewCommand {
    CommandMutationOptions options;
    bool ifNotExists = false;
};

constexpr const char* newDiscussion =
    "With no flags, prompts interactively. Pass --name and --command to create one\n"
    "non-interactively; in that mode stdin is never read, so it is safe to run with\n"
    "stdin closed. --dir defaults to the current directory.\n"
    "\n"
    "Only the saved-command row is written. Saved commands appear in the app's Ctrl+K\n"
    "palette; the sidebar is the running-process list, so the command shows up there\n"
    "once you actually run it.\n"
    "\n"
    "Exit codes: 0 created (or a no-op under --if-not-exists) \u00B7 45 a command already owns\n"
    "that slug \u00B7 64 invalid arguments (bad --dir, --icon, --env, or a missing --name/\n"
    "--command).";

std::string currentDirectory() {
    return std::filesystem::current_path().string();
}

// The record either way of asking makes: new (its id and dates), after every saved command; saved,
// and the app told.
CommandConfig saveNewCommand(CLIDatabaseManager& manager, const std::string& name, const std::string& command,
                             const std::optional<std::string>& preCommand, const std::string& dir, bool autoRestart,
                             int64_t restartDelay, const EnvironmentVariables& env = {},
                             const std::optional<std::string>& icon = std::nullopt) {
    CommandConfig record;
    record.name = name;
    record.command = command;
    record.preCommand = preCommand;
    record.workingDirectory = dir;
    record.environmentVariables = env;
    record.autoRestart = autoRestart;
    record.restartDelaySeconds = restartDelay;
    // One above the highest order in use: after 7 the new record gets 8.
    record.sortOrder = manager.maxSortOrder() + 1;
    record.customIconType = icon;
    manager.saveCommand(record);
    // Comes after the save, so a receiver that reads the commands again finds the new row, and a
    // save that throws announces nothing.
    postCommandsChanged();
    return record;
}

// The options are checked first, all but the restart delay, so a bad one ends the command before
// the database is opened. Nothing is written until saveNewCommand, the last step before the
// output.
void createFromFlags(const NewCommand& args) {
    const CommandMutationOptions& options = args.options;
    std::optional<std::string> name = options.validatedName();
    if (!name) throw ValidationError("--name is required when creating a command non-interactively.");
    std::optional<std::string> command = options.validatedCommand();
    if (!command) throw ValidationError("--command is required when creating a command non-interactively.");
    std::optional<std::string> icon = options.validatedIcon();
    EnvironmentVariables env = options.parsedEnv();
    std::string dir = options.validatedDir().value_or(currentDirectory());

    auto manager = openDatabase();
    std::vector<SlugEntry> table = slugTable(manager->fetchCommands());
    std::string slug = slugify(*name);
    // The clash is judged by slug, so a different name that forms the same slug also counts. The
    // slug is not empty here, since validatedName refuses such names.
    if (const SlugEntry* existing = findEntry(table, slug)) {
        if (args.ifNotExists) {
            if (options.json)
                printCommandRecord(
                    CommandRecordJSON::make(slug, existing->command, liveInstancesOrNone(existing->command)));
            else
                printLine("Command '" + slug + "' already exists \u2014 nothing to do.");
            return;
        }
        if (options.json)
            emitCommandError("slug already exists", slug);
        else
            printErrorLine(
                styledError("Command '" + slug +
                            "' already exists. Pass --if-not-exists to make this a no-op, or choose a "
                            "different --name."));
        // The save below relies on this call not returning; otherwise a second command with the
        // same slug would be stored.
        exitWith(exitcode::slugExists);
    }

    std::optional<std::string> preCommand;
    if (options.preCommand) preCommand = normalizedPreCommand(*options.preCommand);
    int64_t restartDelay = options.restartDelay.value_or(5);
    // Zero is allowed. The check stands after the slug lookup, so for a taken slug the clash is
    // answered first, and before the save, so a negative delay stores nothing.
    if (restartDelay < 0) throw ValidationError("--restart-delay must be zero or greater.");

    CommandConfig record = saveNewCommand(*manager, *name, *command, preCommand, dir,
                                          options.autoRestart.value_or(false), restartDelay, env, icon);

    if (options.json)
        printCommandRecord(CommandRecordJSON::make(slug, record, liveInstancesOrNone(record)));
    else
        printLine(styledSuccess("Command '" + slug + "' created."));
}

// Nothing is stored until the questions are done: a missing name or command ends the command
// quietly, with no row written. Environment variables and icon are not asked for and keep the
// defaults of saveNewCommand.
void runInteractive() {
    auto manager = openDatabase();
    printLine();
    printLine(bold("Create a new command"));
    printLine(repeated("\u2500", 20));
    printLine();

    std::optional<std::string> name = prompt("Name", std::nullopt, true);
    if (!name) return;
    std::optional<std::string> command = prompt("Command", std::nullopt, true);
    if (!command) return;
    warnIfNotInPath(*command);

    std::string cwd = currentDirectory();
    std::string dir = prompt("Working directory", cwd, false).value_or(cwd);
    // A missing directory only brings a warning here, whereas validatedDir refuses it; the tilde
    // is expanded for this check, not in the saved text.
    std::error_code error;
    if (!std::filesystem::exists(platform::expandTilde(dir), error))
        printLine(styledWarning("Working directory '" + dir + "' does not exist."));

    std::optional<std::string> preCommand = prompt("Pre-command (optional)", std::nullopt, false);
    if (preCommand && preCommand->empty()) preCommand.reset();
    if (preCommand) warnIfNotInPath(*preCommand);

    bool autoRestart = confirm("Auto-restart on crash?", false);
    // Stays 5 when auto-restart is off, when no answer comes back, or when parseDecimalInteger
    // cannot read the answer.
    int64_t delay = 5;
    if (autoRestart) {
        if (auto answer = prompt("Auto-restart delay (seconds)", std::string("5"), false))
            delay = parseDecimalInteger(*answer).value_or(5);
    }

    // The slugs are read after the questions, so commands saved by another process in the meantime
    // are counted too.
    std::vector<std::string> taken;
    for (const SlugEntry& entry : slugTable(manager->fetchCommands()))
        taken.push_back(entry.slug);
    std::string slug = uniqueSlug(*name, taken);
    std::string base = slugify(*name);
    if (slug != base)
        printLine(styledWarning("Slug '" + base + "' already exists. Using '" + slug + "' instead."));

    saveNewCommand(*manager, *name, *command, preCommand, dir, autoRestart, delay);
    printLine("\n" + styledSuccess("Command '" + slug + "' created successfully."));
}

} // namespace

void addNewCommand(CLI::App& root) {
    // Ownership is shared with the callback: CLI11 keeps references into this object and fills
    // them during the parse, after addNewCommand has returned.
    auto args = std::make_shared<NewCommand>();
    CLI::App* command =
        root.add_subcommand("new", "Create a new saved command (interactive, or non-interactive with flags)");
    command->footer(newDiscussion);
    args->options.addTo(*command);
    command->add_flag("--if-not-exists", args->ifNotExists,
                      "Exit 0 without changing anything if the slug already exists.");
    command->callback([args] {
        // --json alone counts as a field: "new --json" goes to createFromFlags and ends in the
        // error that --name is required, instead of prompting.
        if (args->options.hasAnyField())
            createFromFlags(*args);
        else
            runInteractive();
    });
}

} // namespace runyard::cli
