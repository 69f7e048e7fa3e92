// `runyard status`: whether a command is running, or every run the registry knows to be alive.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/catalogue/CommandRecords.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

namespace {

constexpr const char* statusAbstract = "Show whether a saved command is running (no slug = list all)";

constexpr const char* statusDiscussion =
    "With a slug, exits 0 if running, 204 if stopped, 44 (printed 404) if not found.\n"
    "Ad-hoc processes (started with `run --command`) are matched by their --name slug.\n"
    "Without a slug, lists every process Runyard manages and exits 0.\n"
    "Use --json for machine-readable output suitable for scripts and AI agents.\n"
    "\n"
    "State is \"running\" (a live child), \"restarting\" (no child right now, but the\n"
    "supervisor is alive and will respawn it), or \"stopped\". A restarting command\n"
    "still exits 0 — it is managed and will be back, not gone.";

struct StatusOptions {
    // Left empty when no slug is given, which selects the listing of all live runs.
    std::optional<std::string> slug;
    bool json = false;
};

// A saved command by slug; any failure of the catalogue counts as none.
std::optional<CommandConfig> lookupSavedCommand(const std::string& slug) {
    try {
        // When this fails, showOne goes on to try the slug as the handle of an ad-hoc run, so a
        // status query can still be answered without the catalogue.
        return findCommand(slug);
    } catch (...) {
        return std::nullopt;
    }
}

// `minimum` keeps the column at least as wide as its heading; showAll passes 3 for "PID".
size_t longestPid(const std::vector<RuntimeInstance>& rows, size_t minimum) {
    size_t width = minimum;
    for (const auto& row : rows)
        width = std::max(width, std::to_string(row.leafPid).size());
    return width;
}

size_t longestSource(const std::vector<RuntimeInstance>& rows) {
    // Starts at the length of the heading "SOURCE". The rows are counted in characters, not bytes,
    // to match what the terminal shows.
    size_t width = 6;
    for (const auto& row : rows)
        width = std::max(width, characterCount(row.source));
    return width;
}

std::string stateColour(const std::string& state) {
    return state == "running" ? std::string(ansi::green) : std::string(ansi::yellow);
}

// A saved command takes precedence over an ad-hoc run with the same slug. With no live instance, a
// saved command is reported as not running, while a slug that is not saved is reported as not
// found. Every path ends through exitWith, so the caller gets no result back.
void showOne(RuntimeRegistry& registry, const StatusOptions& options) {
    const std::string& slug = *options.slug;
    std::vector<RuntimeInstance> instances;
    std::string name;
    if (auto saved = lookupSavedCommand(slug)) {
        instances = registry.instancesForCommand(saved->id.toString());
        name = saved->name;
    } else {
        instances = registry.adHocInstances(slug);
        if (instances.empty()) {
            printCommandNotFound(slug, options.json);
            exitWith(exitcode::notFound);
        }
        name = instances.front().displayName;
    }
    // Probed once, and the same states feed the overall state, the JSON and the table, so these
    // agree even if a process ends in the meantime.
    const std::vector<InstanceLiveness> states = probeLiveness(instances);
    std::string state = RuntimeRegistry::aggregateStateOf(states);
    // Depends on whether there are instances and not on their state, so a command that is
    // restarting also gives success.
    int status = instances.empty() ? exitcode::notRunning : exitcode::success;
    if (options.json) {
        Json object = Json::object();
        object["slug"] = slug;
        object["state"] = state;
        object["instances"] = toJson(CLIInstanceJSON::make(instances, states, platform::now()));
        printJson(object);
        exitWith(status);
    }
    name = shown(name);
    if (instances.empty()) {
        printLine(styled(ansi::yellow, "●") + " " + name + " — " + dim("not running") + " (exit 204)");
        exitWith(status);
    }
    std::string output = "\n";
    output += bold(name) + " " +
              (state == "running" ? styled(ansi::green, "● running") : styled(ansi::yellow, "● restarting")) +
              "\n\n";
    output += instanceTable(instances, states);
    printLine(output);
    exitWith(status);
}

// One entry of the listing with its live rows. `rows` and `states` run in parallel, the state at
// an index belonging to the row at that index, so the two must grow together.
struct Group {
    std::string key;
    std::string name;
    std::optional<std::string> slug;
    std::vector<RuntimeInstance> rows;
    std::vector<InstanceLiveness> states; // each row's, as the listing tested it
};

// Gathers the live rows into groups and prints them as JSON sorted by name, or as a table in the
// order in which the groups were first met. It returns normally, so the status is success even
// when nothing is running.
void showAll(RuntimeRegistry& registry, const StatusOptions& options) {
    std::vector<InstanceLiveness> states;
    // `states` is filled in step with the returned rows; states[i] below relies on that.
    std::vector<RuntimeInstance> rows = registry.liveInstances(&states);
    std::vector<Group> groups;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RuntimeInstance& row = rows[i];
        // An ad-hoc row has no command id, so its instance id takes that place. Two instances of a
        // saved command therefore share a group, while two ad-hoc runs with the same slug stay
        // apart.
        std::string key = row.commandId ? *row.commandId : row.instanceId;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
        if (found == groups.end()) {
            groups.push_back({key, row.displayName, row.slug, {}, {}});
            // push_back may have moved the vector's storage, so the iterator is taken anew.
            found = groups.end() - 1;
        }
        found->rows.push_back(row);
        found->states.push_back(states[i]);
    }
    if (options.json) {
        // Holds pointers into `groups`, which stay valid only while that vector is not changed.
        std::vector<const Group*> sorted;
        for (const auto& group : groups)
            sorted.push_back(&group);
        // Compares bytes, so "Zeta" comes before "alpha"; groups with equal names keep the order
        // in which they were met.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Group* a, const Group* b) { return a->name < b->name; });
        Json array = Json::array();
        for (const Group* group : sorted) {
            Json object = Json::object();
            // For a run without a command id this is its instance id, the key it was grouped by.
            object["commandId"] = group->key;
            object["name"] = group->name;
            if (group->slug) object["slug"] = *group->slug;
            object["state"] = RuntimeRegistry::aggregateStateOf(group->states);
            object["instances"] = toJson(CLIInstanceJSON::make(group->rows, group->states, platform::now()));
            array.push_back(object);
        }
        // With no live runs this prints an empty array; the sentence below is for the table form
        // only.
        printJson(array);
        return;
    }
    if (rows.empty()) {
        printLine(dim("No commands are currently running."));
        return;
    }
    size_t nameWidth = 4;
    for (auto& group : groups) {
        // Replaced before it is measured, so that the width fits the text printed. This has to
        // stay after the JSON branch, which gives the name as stored.
        group.name = tableCell(group.name);
        nameWidth = std::max(nameWidth, characterCount(group.name));
    }
    size_t pidWidth = longestPid(rows, 3);
    size_t sourceWidth = longestSource(rows);
    const size_t uptimeWidth = uptimeColumnWidth(rows);
    std::string output = "\n";
    output += bold(padRight("NAME", nameWidth + 2) + padRight("STATE", 12) + padRight("PID", pidWidth + 2) +
                   padRight("UPTIME", uptimeWidth) + "SOURCE") +
              "\n";
    // The 16 covers the fixed parts of the heading: two blanks after the name, 12 for the state
    // and two after the PID.
    output += repeated("─", nameWidth + pidWidth + sourceWidth + uptimeWidth + 16) + "\n";
    for (const auto& group : groups) {
        for (size_t i = 0; i < group.rows.size(); ++i) {
            const RuntimeInstance& row = group.rows[i];
            std::string state = livenessText(group.states[i]);
            // The state is padded by hand because colour codes add length to the styled text
            // without taking room on the screen. "running" gets 12 - 7 = 5 blanks and "restarting"
            // gets 2. A state text must not be longer than 12 characters, since the subtraction is
            // unsigned and would wrap.
            output += padRight(group.name, nameWidth + 2) + styled(stateColour(state), state) +
                      std::string(12 - state.size(), ' ') +
                      padRight(std::to_string(row.leafPid), pidWidth + 2) +
                      padRight(formatUptime(secondsSince(row.startedAt)), uptimeWidth) + dim(shown(row.source)) + "\n";
        }
    }
    printLine(output);
}

} // namespace

void addStatusCommand(CLI::App& root) {
    static StatusOptions options;
    CLI::App* command = root.add_subcommand("status", statusAbstract);
    command->footer(statusDiscussion);
    command->add_option_function<std::string>(
        "slug", [](const std::string& value) { options.slug = value; }, "The slug of the command to check");
    command->add_flag("--json", options.json, "Emit JSON output");
    command->callback([] {
        std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
        // `run` goes on with a warning when there is no registry, but status has nothing else to
        // report from, so it ends here whether or not a slug was given.
        if (!registry) {
            printErrorLine("500 — registry error");
            exitWith(exitcode::storeUnavailable);
        }
        if (options.slug)
            showOne(*registry, options);
        else
            showAll(*registry, options);
    });
}

} // namespace runyard::cli
