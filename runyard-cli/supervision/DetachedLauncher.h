#pragma once
// Detached runs: the tool starts itself again as a background manager in a session of its own, then
// watches the runtime registry until the run has registered and stayed up, has exited, has failed to
// come up, or has taken too long, and reports that outcome.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::cli {

struct DetachedRequest {
    CommandConfig config; // only name and command are read
    std::string slug;
    std::optional<std::string> commandId; // none for an ad-hoc run
    std::string directory;                // expanded
    double timeout = 10;
    double settle = 0.75;
    bool isAdHoc = false;
    bool json = false;
};

// Launches, waits, reports and ends the command with the outcome's status. Throws CLIError when the
// manager cannot be launched.
void runDetached(const DetachedRequest& request);

// The manager's arguments after the executable path.
std::vector<std::string> managerArguments(const DetachedRequest& request, const std::string& instanceId);

// Spawns the tool's own executable with `arguments` in a new session, the null device on all three
// standard streams, in `directory`. Returns its process id; never waits for it. Throws CLIError.
// With `errorPipe`, the manager's standard error is a pipe instead, whose non-blocking read end is
// returned there (-1 when no pipe could be made), so that a manager that fails at once can say why.
pid_t launchDetachedManager(const std::vector<std::string>& arguments, const std::string& directory,
                            int* errorPipe = nullptr);

// The last captured lines of a run (without the supervisor's own), on standard error.
void printOutputTail(const std::string& runId, const std::string& slug);

// Seconds rounded to two decimals, halves away from zero.
double roundToHundredths(double seconds);

} // namespace runyard::cli
