/*
 * Combines a saved command's configuration with the state of its running instances into one JSON
 * record, and words the errors for commands that cannot be shown. liveInstancesOrNone() supplies
 * the instances, CommandRecordJSON::make() probes them and copies everything into plain values,
 * and toJson() writes those values without asking the registry again. A record is therefore a
 * snapshot of the moment make() ran.
 */
#include "runyard-cli/catalogue/CommandRecords.h"

#include <algorithm>

#include "runyard-cli/console/ConsoleOutput.h"
#include "runyard-cli/console/TerminalText.h"
#include "shared/platform/Dates.h"

namespace runyard::cli {

Json CommandStatusBlockJSON::toJson() const {
    Json object = Json::object();
    object["state"] = state;
    // Qualified because the member toJson() hides the namespace function that takes the instances.
    object["instances"] = cli::toJson(instances);
    return object;
}

// Only the key of each pair is copied, so no variable's value can reach a record.
std::vector<std::string> environmentKeys(const CommandConfig& config) {
    std::vector<std::string> keys;
    keys.reserve(config.environmentVariables.size());
    for (const auto& [key, value] : config.environmentVariables)
        keys.push_back(key);
    // std::string compares bytes, and UTF-8 byte order is code point order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

CommandRecordJSON CommandRecordJSON::make(const std::string& slug, const CommandConfig& config,
                                          const std::vector<RuntimeInstance>& instances) {
    CommandRecordJSON record;
    record.slug = slug;
    record.name = config.name;
    record.command = config.command;
    record.preCommand = config.preCommand;
    record.workingDirectory = config.workingDirectory;
    // Qualified because the record's own field of the same name hides the function.
    record.environmentKeys = cli::environmentKeys(config);
    record.autoRestart = config.autoRestart;
    record.restartDelaySeconds = config.restartDelaySeconds;
    record.customIconType = config.customIconType;
    record.createdAt = jsonDate(config.createdAt);
    record.updatedAt = jsonDate(config.updatedAt);
    if (config.lastRunAt) record.lastRunAt = jsonDate(*config.lastRunAt);
    // Probed once and used twice, so the overall state and the per-instance entries below cannot
    // disagree when a process ends in between.
    const std::vector<InstanceLiveness> states = probeLiveness(instances);
    record.status.state = RuntimeRegistry::aggregateStateOf(states);
    record.status.instances = CLIInstanceJSON::make(instances, states, platform::now());
    return record;
}

Json CommandRecordJSON::toJson() const {
    Json object = Json::object();
    object["slug"] = slug;
    object["name"] = name;
    object["command"] = command;
    // An absent optional leaves its key out instead of writing null; customIconType and lastRunAt
    // follow the same rule.
    if (preCommand) object["preCommand"] = *preCommand;
    object["workingDirectory"] = workingDirectory;
    object["environmentKeys"] = environmentKeys;
    object["autoRestart"] = autoRestart;
    object["restartDelaySeconds"] = restartDelaySeconds;
    if (customIconType) object["customIconType"] = *customIconType;
    object["createdAt"] = createdAt;
    object["updatedAt"] = updatedAt;
    if (lastRunAt) object["lastRunAt"] = *lastRunAt;
    object["status"] = status.toJson();
    return object;
}

// The try block covers both getting the registry and querying it. An empty result can mean
// "nothing runs" or "could not ask", and the caller cannot tell which.
std::vector<RuntimeInstance> liveInstancesOrNone(const CommandConfig& config) {
    try {
        auto registry = RuntimeRegistry::shared();
        if (!registry) return {};
        return registry->instancesForCommand(config.id.toString());
    } catch (const std::exception&) {
        return {};
    }
}

std::string commandNotFoundMessage(const std::string& slug) {
    return "404 \u2014 command '" + slug + "' not found. Run 'runyard list' to see available commands.";
}

void printCommandNotFound(const std::string& slug, bool json) {
    if (json) {
        Json record = Json::object();
        record["slug"] = slug;
        record["state"] = "not_found";
        record["httpStatus"] = 404;
        printJson(record);
    } else {
        // Only the text form passes the slug through shown(); the JSON form above carries it as
        // given.
        printErrorLine(styledError(commandNotFoundMessage(shown(slug))));
    }
}

void printCommandRecord(const CommandRecordJSON& record) {
    printJson(record.toJson());
}

void emitCommandError(const std::string& error, const std::optional<std::string>& slug) {
    Json object = Json::object();
    object["error"] = error;
    if (slug) object["slug"] = *slug;
    printJsonToStderr(object);
}

} // namespace runyard::cli
