/*
 * Holds the state of the current run in process-wide variables; the child pid and the two flags
 * are atomic, so concurrent access is no data race.
 */
#include "runyard-cli/RunState.h"

namespace runyard::cli::runstate {

const std::shared_ptr<RuntimeRegistry>& runRegistry() {
    static const std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    return registry;
}

std::string currentInstanceId;
std::shared_ptr<OutputWriter> currentOutputWriter;
std::atomic<pid_t> currentChildPid{0};
std::atomic<bool> receivedInterrupt{false};
std::atomic<bool> receivedTerminate{false};
bool detachedManager = false;

void storeLine(const std::string& text) {
    // With no writer set, the text is dropped.
    if (currentOutputWriter) currentOutputWriter->append(text, OutputStreamKind::sys);
}

} // namespace runyard::cli::runstate
