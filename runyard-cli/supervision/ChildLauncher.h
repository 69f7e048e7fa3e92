#pragma once
// Starts one child of a supervised run through the user's login shell, in a session of its own, with
// standard input on the null device and its output on two pipes; optionally registers it in the
// runtime registry; pumps both pipes until they close and waits for the child.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace runyard::cli {

// A child (or a background manager) could not be started; what() is the message shown.
class CLIError : public std::runtime_error {
  public:
    enum class Kind { processSpawnFailed };
    explicit CLIError(const std::string& message, Kind kind = Kind::processSpawnFailed)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct LaunchRequest {
    std::string commandText;                        // already straightened and trimmed
    std::string workingDirectory;                   // already tilde-expanded
    std::map<std::string, std::string> environment; // the command's own variables
    std::string displayName;
    std::optional<std::string> slug;
    std::optional<std::string> commandId;
    bool registerInstance = false; // true for the command, false for its pre-command
};

struct ChildExit {
    // The exit code, or 128 + the signal that ended the child.
    int status = 0;
    // The child could not be waited for (its status is unknown); `status` is then 1, never 0.
    bool lost = false;
    // A background manager could not register the child, so it stopped the child's group at once.
    bool registrationFailed = false;
    // Why (the registry's error, or that there is no registry).
    std::string registrationError;
};

// Starts the child and blocks until it has exited and both pipes are drained. Throws CLIError.
ChildExit spawnAndWait(const LaunchRequest& request);

// The child's environment as "NAME=value" texts: the tool's own, the colour variables when standard
// output is a terminal, PYTHONUNBUFFERED=1, then the command's own variables.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& own, bool terminal);

} // namespace runyard::cli
