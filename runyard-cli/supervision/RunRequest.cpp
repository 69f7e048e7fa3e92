/*
 * Turns settings and run results into what the supervisor needs: a retention count, a stored exit,
 * and option arguments; a waiting detached launcher polls for that stored exit by key and instance
 * id.
 */
#include "runyard-cli/supervision/RunRequest.h"

#include "runyard-cli/supervision/RunState.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/platform/Dates.h"

namespace runyard::cli {

int64_t keptRunsPerCommand() {
    // The value as stored: the app's own reading turns a negative value into its default.
    const int64_t value =
        settings::readInteger(settings::appDefaults(), settings::outputRetainedRunsKey).value_or(0);
    if (value == 0) return settings::defaultOutputRetainedRuns;
    // A stored -3 or 1 gives 1, while 7 stays 7.
    return value >= 2 ? value : 1;
}

void recordExit(int status, const RunTarget& target) {
    const auto& registry = runstate::runRegistry();
    if (!registry) return;
    RuntimeExit exit;
    exit.key = target.commandId ? *target.commandId : target.slug;
    exit.commandId = target.commandId;
    exit.slug = target.slug;
    exit.displayName = target.config.name;
    exit.exitCode = status;
    exit.exitedAt = platform::now();
    // The detached launcher ignores an exit whose instance id differs from the one it passed to
    // its manager.
    if (!runstate::currentInstanceId.empty()) exit.instanceId = runstate::currentInstanceId;
    try {
        registry->saveExit(exit);
    } catch (...) {
    }
}

void addOptionText(std::vector<std::string>& arguments, const std::string& option, const std::string& text) {
    // An empty name gives two arguments, "--name" and "".
    if (text.empty())
        arguments.insert(arguments.end(), {option, text});
    else
        arguments.push_back(option + "=" + text);
}

} // namespace runyard::cli
