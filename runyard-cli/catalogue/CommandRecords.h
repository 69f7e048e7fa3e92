#pragma once
// JSON records of saved commands (details, new, edit, delete): the stored configuration without
// secrets (environment variable names only), the slug and the live status from the runtime registry.
#include <optional>
#include <string>
#include <vector>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {

struct CommandStatusBlockJSON {
    std::string state; // "stopped", "running" or "restarting"
    std::vector<CLIInstanceJSON> instances;
    Json toJson() const;
};

struct CommandRecordJSON {
    std::string slug;
    std::string name;
    std::string command;
    std::optional<std::string> preCommand;
    std::string workingDirectory;
    std::vector<std::string> environmentKeys; // sorted by code point
    bool autoRestart = false;
    int64_t restartDelaySeconds = 0;
    std::optional<std::string> customIconType;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> lastRunAt;
    CommandStatusBlockJSON status;

    static CommandRecordJSON make(const std::string& slug, const CommandConfig& config,
                                  const std::vector<RuntimeInstance>& instances);
    Json toJson() const;
};

// The environment variable names of a command, sorted by code point (upper case before lower case).
std::vector<std::string> environmentKeys(const CommandConfig& config);

// The command's live instances from the shared registry; none when the registry is unavailable or
// its query fails.
std::vector<RuntimeInstance> liveInstancesOrNone(const CommandConfig& config);

// "404 — command '<slug>' not found. Run 'runyard list' to see available commands."
std::string commandNotFoundMessage(const std::string& slug);
// That no command or run has this slug: with `json`, {"slug", "state": "not_found", "httpStatus": 404} on
// standard output, else commandNotFoundMessage() as an error on standard error. The caller exits with
// exitcode::notFound.
void printCommandNotFound(const std::string& slug, bool json);

// A record on standard output.
void printCommandRecord(const CommandRecordJSON& record);
// {"error": error, "slug": slug} (slug left out when absent) on standard error.
void emitCommandError(const std::string& error, const std::optional<std::string>& slug);

} // namespace runyard::cli
