/*
 * Changes a saved command in one of two ways, chosen by whether a field flag or --clear-env was
 * given. runEdit resolves the slug and hands a copy of the stored configuration to applyFlags,
 * which asks nothing, or to runInteractive, which prompts with the current values as defaults.
 * Both write their copy back in a single updateCommand call after the input has been dealt with,
 * so a rejected flag or a declined rename leaves the catalogue as it was. A change notice follows
 * each save.
 */
#include <memory>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/console/Prompts.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

struct EditCommand {
    std::string slug;
    CommandMutationOptions options;
    // Kept apart from the shared options, so runEdit has to test it on its own: --clear-env by
    // itself is also an edit without prompts.
    bool clearEnv = false;
};

constexpr const char* editDiscussion =
    "With no flags, prompts interactively. Pass any of --name/--command/--dir/\n"
    "--pre-command/--env/--auto-restart/--restart-delay/--icon to change just those\n"
    "fields non-interactively; every other field is left exactly as it was, and stdin\n"
    "is never read.\n"
    "\n"
    "--env merges into the existing variables (repeat it to set several). Use\n"
    "--clear-env to drop them all, and --clear-env with --env to replace the set\n"
    "outright. Values are never printed back.\n"
    "\n"
    "Renaming changes the derived slug, since slugs come from names; the new slug is\n"
    "reported in the output.\n"
    "\n"
    "Exit codes: 0 updated \u00B7 44 (printed 404) unknown slug \u00B7 64 invalid arguments.";

// The command's slug in a fresh slug table, or `oldSlug` when it is no longer there.
std::string slugAfterSave(CLIDatabaseManager& manager, const CommandConfig& saved,
                          const std::string& oldSlug) {
    // Matched by id, since the name, and the slug with it, may just have changed. The table is
    // rebuilt from the stored commands in the same way runEdit builds it for its lookup, so the
    // slug found here is one that a later edit can resolve.
    for (const SlugEntry& entry : slugTable(manager.fetchCommands()))
        if (entry.command.id == saved.id) return entry.slug;
    return oldSlug;
}

void applyFlags(const EditCommand& args, CLIDatabaseManager& manager, CommandConfig config) {
    const CommandMutationOptions& options = args.options;
    // Flag values are checked before the first field is assigned. A ValidationError thrown here
    // therefore leaves the stored command unchanged, even when the other flags were valid.
    std::optional<std::string> name = options.validatedName();
    std::optional<std::string> command = options.validatedCommand();
    std::optional<std::string> dir = options.validatedDir();
    std::optional<std::string> icon = options.validatedIcon();
    if (options.restartDelay && *options.restartDelay < 0)
        throw ValidationError("--restart-delay must be zero or greater.");
    std::map<std::string, std::string> env = options.parsedEnv();

    // An absent flag is an empty optional and leaves its field alone. A given one counts even when
    // its value is false or zero, so --restart-delay 0 is stored as 0.
    if (name) config.name = *name;
    if (command) config.command = *command;
    if (dir) config.workingDirectory = *dir;
    if (icon) config.customIconType = *icon;
    if (options.restartDelay) config.restartDelaySeconds = *options.restartDelay;
    if (options.autoRestart) config.autoRestart = *options.autoRestart;
    if (options.preCommand) config.preCommand = normalizedPreCommand(*options.preCommand);
    // Clearing comes before merging. With A=1 and B=2 stored, --env B=3 gives A=1 and B=3, and
    // adding --clear-env leaves just B=3. In the other order the new values would be wiped as
    // well.
    if (args.clearEnv) config.environmentVariables.clear();
    for (auto& [key, value] : env)
        config.environmentVariables[key] = value;
    config.updatedAt = platform::now();

    // Saved before slugAfterSave runs, since that reads the stored commands again and would
    // otherwise still see the old name.
    manager.updateCommand(config);
    postCommandsChanged();
    std::string newSlug = slugAfterSave(manager, config, args.slug);

    if (options.json) {
        printCommandRecord(CommandRecordJSON::make(newSlug, config, liveInstancesOrNone(config)));
    } else if (newSlug == args.slug) {
        printLine(styledSuccess("Command '" + newSlug + "' updated."));
    } else {
        printLine(styledSuccess("Command updated. Slug changed: " + args.slug + " \u2192 " + newSlug));
    }
}

void runInteractive(const EditCommand& args, CLIDatabaseManager& manager, CommandConfig config) {
    printLine(bold("\nEdit command: " + shown(config.name)));
    printLine(repeated("\u2500", std::max<size_t>(20, characterCount(shown(config.name)) + 15)));
    printLine();

    // When prompt returns nothing the current name stays; the command and the directory below
    // follow the same rule.
    std::string name = prompt("Name", config.name, false).value_or(config.name);
    if (name != config.name) {
        std::string newSlug = slugify(name);
        // A rename that gives the slug the user typed goes on without a question, because the
        // command can still be reached by it.
        if (newSlug != args.slug) {
            printLine("\n" + styledWarning("Slug will change: " + args.slug + " \u2192 " + newSlug));
            if (!confirm("Proceed?", true)) {
                printLine("Edit cancelled.");
                // Nothing has been assigned to config or saved at this point, so returning is
                // enough to cancel.
                return;
            }
        }
    }

    std::string command = prompt("Command", config.command, false).value_or(config.command);
    // Checked only when it changed, so keeping the existing command brings no warning.
    if (command != config.command) warnIfNotInPath(command);

    std::string dir =
        prompt("Working directory", config.workingDirectory, false).value_or(config.workingDirectory);

    // An empty answer keeps the current pre-command; so does the end of input.
    std::optional<std::string> preCommand = config.preCommand;
    if (auto answer = prompt("Pre-command", config.preCommand, false)) {
        if (!answer->empty()) {
            if (!config.preCommand || *answer != *config.preCommand) warnIfNotInPath(*answer);
            preCommand = *answer;
        }
    }

    bool autoRestart = confirm("Auto-restart on crash?", config.autoRestart);
    // With auto-restart off the delay question is skipped and the stored delay is written back as
    // it is. With a stored delay of 5, an answer that does not parse as an integer also leaves 5.
    int64_t delay = config.restartDelaySeconds;
    if (autoRestart) {
        if (auto answer = prompt("Auto-restart delay (seconds)", std::to_string(delay), false))
            delay = parseDecimalInteger(*answer).value_or(delay);
    }

    // The answers are copied over together after the last question. Environment variables and the
    // icon have no prompt, so they keep the values already in config.
    config.name = name;
    config.command = command;
    config.workingDirectory = dir;
    config.preCommand = preCommand;
    config.autoRestart = autoRestart;
    config.restartDelaySeconds = delay;
    config.updatedAt = platform::now();
    manager.updateCommand(config);
    postCommandsChanged();
    printLine("\n" + styledSuccess("Command '" + slugify(name) + "' updated successfully."));
}

void runEdit(const EditCommand& args) {
    auto manager = openDatabase();
    std::vector<SlugEntry> table = slugTable(manager->fetchCommands());
    const SlugEntry* entry = findEntry(table, args.slug);
    if (!entry) {
        if (args.options.json)
            emitCommandError("command not found", args.slug);
        else
            printErrorLine(styledError(commandNotFoundMessage(args.slug)));
        exitWith(exitcode::notFound);
    }
    // Both functions take the configuration by value, so their changes do not reach table.
    if (args.options.hasAnyField() || args.clearEnv)
        applyFlags(args, *manager, entry->command);
    else
        runInteractive(args, *manager, entry->command);
}

} // namespace

void addEditCommand(CLI::App& root) {
    auto args = std::make_shared<EditCommand>();
    CLI::App* command =
        root.add_subcommand("edit", "Edit a saved command (interactive, or non-interactive with flags)");
    command->footer(editDiscussion);
    command->add_option("slug", args->slug, "The slug identifier for the command to edit")->required();
    // These options bind to fields inside args, so they too depend on the callback's shared
    // pointer to outlive this function.
    args->options.addTo(*command);
    command->add_flag("--clear-env", args->clearEnv,
                      "Remove all existing environment variables before applying --env.");
    command->callback([args] { runEdit(*args); });
}

} // namespace runyard::cli
