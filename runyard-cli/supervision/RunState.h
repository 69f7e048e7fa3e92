#pragma once
// The process-wide state of the one run a `runyard run` process supervises. The signal forwarding, the
// child launcher, the supervision loop and the end-of-run cleanup all reach it without a context.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

#include "shared/runtime/OutputWriter.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli::runstate {

// The shared runtime registry, taken once; null when it could not be opened.
const std::shared_ptr<RuntimeRegistry>& runRegistry();

// Registry instance id and output run id of the current run; empty when there is none.
extern std::string currentInstanceId;

// The run's token (RunMembership.h), made on first use, and this process marked as the run's manager:
// every child of the run carries it, and the registry row stores it, so a stop can prove who is the run's.
const std::string& runToken();

// The writer of the current run's captured output; null when output is not captured.
extern std::shared_ptr<OutputWriter> currentOutputWriter;

// The child now running (0 when none): set after a launch, cleared when it is reaped.
extern std::atomic<pid_t> currentChildPid;

// Set by the signal handlers, read by the supervision loop.
extern std::atomic<bool> receivedInterrupt;
extern std::atomic<bool> receivedTerminate;

// Whether the tool runs as a background manager (no echo, no terminal header).
extern bool detachedManager;

// Whether the registry holds a stop request for the current run (a failing read counts as none).
bool stopRequestedForCurrentRun();

// Appends a line of the supervisor's own ("sys") to the captured output, when there is a writer.
void storeLine(const std::string& text);

} // namespace runyard::cli::runstate
