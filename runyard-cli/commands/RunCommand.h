#pragma once
// `runyard run`: runs a saved command (by slug or picked from a list) or an ad-hoc --command, in the
// foreground under the tool's supervisor or, with --detach, under a background manager.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runyard-cli/catalogue/Slugs.h"
#include "shared/catalogue/CommandConfig.h"

namespace CLI {
class App;
}

namespace runyard::cli {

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

// Declares run's arguments on `command`, filling `options`, and sets the callback that validates and
// runs. `options` must outlive parsing.
void configureRunCommand(CLI::App& command, RunOptions& options);

// The option checks made before anything runs; throws ValidationError.
void validateRunOptions(const RunOptions& options);

// The whole run operation after validation; ends through the exit mechanism.
void runRunCommand(const RunOptions& options);

// The default name of an ad-hoc run: the last path component of the command's first word.
std::string adHocName(std::string_view commandText);

// Lists the saved commands and reads a number from standard input; none when nothing was chosen.
std::optional<SlugEntry> pickCommand(const std::vector<SlugEntry>& table);

// The number of runs kept per command: "outputRetainedRuns", 5 when unset or 0, at least 1.
int64_t keptRunsPerCommand();

// Records the run's exit in the registry (key: command id, else slug); failures are ignored.
void recordExit(int status, const RunTarget& target);

} // namespace runyard::cli
