/*
 * Prints one saved command's configuration with its current run state, as a text block or as a
 * JSON record. runDetails looks up the slug, exits when it is unknown, and fetches the instances
 * once for either form. The JSON path passes on the configuration as found; the text path goes
 * through printHuman, which converts the values for display, builds the block in one string and
 * prints it in one call.
 */
#include <time.h>

#include <algorithm>
#include <memory>

#include <CLI/CLI.hpp>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

struct DetailsCommand {
    std::string slug;
    bool json = false;
};

constexpr const char* detailsDiscussion =
    "Prints the same fields as the app's edit page (command, pre-command, working\n"
    "directory, environment variable names, auto-restart) plus whether it is running.\n"
    "Exits 0 when the command exists (running or not), 44 (printed 404) if the slug is\n"
    "unknown.  Environment variable values are never printed \u2014 only their names.\n"
    "Use --json for machine-readable output suitable for scripts and AI agents.";

// Local wall-clock minutes: "yyyy-MM-dd HH:mm".
std::string detailsDate(platform::Timestamp time) {
    time_t seconds = static_cast<time_t>(platform::unixSeconds(time));
    // Zeroed first, so that strftime has defined fields to read even if localtime_r fails without
    // filling them.
    struct tm local {};
    localtime_r(&seconds, &local);
    // A four-digit year gives 16 characters, as in "2031-04-09 07:05", plus the terminating null.
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

void printField(std::string& out, const std::string& label, const std::string& value) {
    // The label is fitted to 16 columns before dim styles it; padding the styled text could count
    // escape codes and shift the values.
    out += dim(padOrCut(label, 16)) + value + "\n";
}

std::string stateText(const std::string& state) {
    if (state == "running") return green("\u25CF running");
    if (state == "restarting") return yellow("\u25CF restarting");
    // A state other than the two above, even an unexpected one, is shown as stopped.
    return dim("\u25CB stopped");
}

// config and keys are taken by value because they are overwritten with their display form, which
// leaves the caller's text untouched. The conversion comes before the layout, so the name's width
// is measured on the text that is printed.
void printHuman(const std::string& storedSlug, CommandConfig config, std::vector<std::string> keys,
                const std::vector<RuntimeInstance>& instances) {
    const std::string slug = shown(storedSlug);
    config.name = shown(config.name);
    config.command = shown(config.command);
    if (config.preCommand) config.preCommand = shown(*config.preCommand);
    config.workingDirectory = shown(config.workingDirectory);
    if (config.customIconType) config.customIconType = shown(*config.customIconType);
    for (std::string& key : keys)
        key = shown(key);
    std::string out = "\n";
    // Liveness is probed once and the same result feeds the headline and the table, so the two
    // cannot disagree because a process ended in between.
    const std::vector<InstanceLiveness> states = probeLiveness(instances);
    out += bold(config.name) + "  " + stateText(RuntimeRegistry::aggregateStateOf(states)) + "\n";
    // The rule grows with the name but is at least 24 wide: a name of 8 characters gives 20,
    // raised to 24, and one of 20 gives 32.
    out += repeated("\u2500", std::max<size_t>(24, characterCount(config.name) + 12)) + "\n";
    printField(out, "Slug", slug);
    printField(out, "Command", config.command);
    // A pre-command made of blanks alone gets no row, just like an absent one.
    if (config.preCommand && !trimBlanks(*config.preCommand).empty())
        printField(out, "Pre-command", *config.preCommand);
    printField(out, "Working dir", config.workingDirectory);
    if (keys.empty()) {
        printField(out, "Environment", dim("none"));
    } else {
        std::string names;
        // The separator goes before each name but the first, so two keys read "2 vars: HOST, PORT"
        // and one reads "1 var: HOST".
        for (size_t i = 0; i < keys.size(); ++i)
            names += (i ? ", " : "") + keys[i];
        printField(out, "Environment",
                   std::to_string(keys.size()) + " var" + (keys.size() == 1 ? "" : "s") + ": " + names);
    }
    printField(out, "Auto-restart",
               config.autoRestart ? "on (" + std::to_string(config.restartDelaySeconds) + "s delay)" : "off");
    if (config.customIconType && !config.customIconType->empty())
        printField(out, "Icon", *config.customIconType);
    printField(out, "Created", detailsDate(config.createdAt));
    printField(out, "Updated", detailsDate(config.updatedAt));
    printField(out, "Last run", config.lastRunAt ? detailsDate(*config.lastRunAt) : "never");

    if (!instances.empty()) {
        out += "\n" + instanceTable(instances, states);
    }
    printLine(out);
}

void runDetails(const DetailsCommand& args) {
    std::optional<CommandConfig> config = findCommand(args.slug);
    if (!config) {
        printCommandNotFound(args.slug, args.json);
        // Must not return, because config is dereferenced right below.
        exitWith(exitcode::notFound);
    }
    std::vector<RuntimeInstance> instances = liveInstancesOrNone(*config);
    if (args.json) {
        printCommandRecord(CommandRecordJSON::make(args.slug, *config, instances));
        return;
    }
    // printHuman takes the variable names from this separate list and does not read
    // environmentVariables from config, which keeps the values out of the text.
    printHuman(args.slug, *config, environmentKeys(*config), instances);
}

} // namespace

void addDetailsCommand(CLI::App& root) {
    // Shared with the callback, because parsing fills these fields after this function has
    // returned.
    auto args = std::make_shared<DetailsCommand>();
    CLI::App* command =
        root.add_subcommand("details", "Show a saved command's full configuration and current status");
    command->footer(detailsDiscussion);
    command->add_option("slug", args->slug, "The slug of the command to inspect")->required();
    command->add_flag("--json", args->json, "Emit JSON output");
    command->callback([args] { runDetails(*args); });
}

} // namespace runyard::cli
