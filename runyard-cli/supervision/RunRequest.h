#pragma once
// What a run is asked to do: the options of `runyard run` and `runyard start`, the target they select,
// and the two rules the supervisor and the commands both read (how many runs are kept, how an exit is
// recorded).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::cli {

// The options of `runyard run`.
struct RunOptions {
    std::optional<std::string> slug;
    std::optional<std::string> dir;
    std::optional<std::string> command;
    std::optional<std::string> name;
    bool restart = false;
    bool allowMultiple = false;
    bool detach = false;
    double detachTimeout = 10;
    double detachSettle = 0.75;
    bool json = false;
    bool detachedManager = false;                  // --__detached-manager (hidden)
    std::optional<std::string> instanceIdOverride; // --__instance-id (hidden)
};

// What a run runs: the saved command (or the in-memory record of an ad-hoc one), its slug, and the
// saved command's id as upper-case UUID text (none for an ad-hoc run).
struct RunTarget {
    CommandConfig config;
    std::string slug;
    std::optional<std::string> commandId;
};

// The options of `runyard start`.
struct StartOptions {
    std::optional<std::string> slug;
    std::optional<std::string> dir;
    std::optional<std::string> command;
    std::optional<std::string> name;
    bool restart = false;
    bool allowMultiple = false;
    double timeout = 10;
    double settle = 0.75;
    bool json = false;
};

// The number of runs kept per command: "outputRetainedRuns", 5 when unset or 0, at least 1.
int64_t keptRunsPerCommand();

// Adds `option` with its `text` to an argument vector that run's parser reads again: as one argument
// ("--name=-web"), so that a text beginning with "-" is never read as an option, except an empty text,
// which stays an argument of its own (the parser would read "--name=" as wanting the next one).
void addOptionText(std::vector<std::string>& arguments, const std::string& option, const std::string& text);

// Records the run's exit in the registry (key: command id, else slug); failures are ignored.
void recordExit(int status, const RunTarget& target);

} // namespace runyard::cli
