#include "runyard-cli/supervision/RunState.h"

#include "shared/platform/RunMembership.h"

namespace runyard::cli::runstate {

const std::shared_ptr<RuntimeRegistry>& runRegistry() {
    static const std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    return registry;
}

std::string currentInstanceId;

const std::string& runToken() {
    static const std::string token = [] {
        std::string made = platform::newRunToken();
        // A manager that cannot be marked proves nothing: its runs are still stopped through their
        // sessions, and the manager itself is never signalled.
        platform::holdRunManagerMarker(made);
        return made;
    }();
    return token;
}
std::shared_ptr<OutputWriter> currentOutputWriter;
std::atomic<pid_t> currentChildPid{0};
std::atomic<bool> receivedInterrupt{false};
std::atomic<bool> receivedTerminate{false};
bool detachedManager = false;

bool stopRequestedForCurrentRun() {
    const auto& registry = runRegistry();
    if (!registry || currentInstanceId.empty()) return false;
    try {
        for (const auto& row : registry->stopRequestedInstances())
            if (row.instanceId == currentInstanceId) return true;
    } catch (...) {
    }
    return false;
}

void storeLine(const std::string& text) {
    if (currentOutputWriter) currentOutputWriter->append(text, OutputStreamKind::sys);
}

} // namespace runyard::cli::runstate
