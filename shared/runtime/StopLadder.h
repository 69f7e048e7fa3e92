#pragma once
// The stop ladder: ends a run known only through its registry row. It signals the run's process group
// with SIGINT, SIGTERM and SIGKILL (or SIGKILL at once when forced), waiting for the run to end after
// each, and, for a run of the tool whose supervisor outlives its child, escalates against that
// supervisor. It never signals a group id <= 1, our own group, or a process that does not prove that it
// belongs to the row's run (RunTargets.h). Callers set the stop request on the row first, so the
// supervisor does not restart.
// The ladder itself is RuntimeInstance::stopInstance (RuntimeRegistry.h); this header adds its
// timings and names.
#include <optional>
#include <string>

#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

inline constexpr const char* stopSignalInterrupt = "SIGINT";
inline constexpr const char* stopSignalTerminate = "SIGTERM";
inline constexpr const char* stopSignalKill = "SIGKILL";
inline constexpr const char* stopResultStopRequested = "stop_requested";

struct StopLadderTimings {
    double afterGroupInterrupt = 5.0; // wait after SIGINT to the group
    double afterGroupTerminate = 5.0; // wait after SIGTERM to the group
    double settleForced = 2.0;        // wait after the group stage when forced
    double settle = 3.0;              // wait after the group stage otherwise
    double afterManagerInterrupt = 3.0;
    double afterManagerTerminate = 3.0;
    double afterManagerKill = 2.0;
    double pollInterval = 0.1;
};

// The ladder with other timings (tests); RuntimeInstance::stopInstance uses the defaults.
std::optional<std::string> stopInstance(const RuntimeInstance& instance, RuntimeRegistry& registry,
                                        bool force, const StopLadderTimings& timings);

// RuntimeInstance::waitUntilEnded with another poll interval. `lastSignal` is the one the run was
// last sent (0: none), given again to a process of the run that started its program only after it.
void waitUntilEnded(const RuntimeInstance& instance, RuntimeRegistry& registry, double timeoutSeconds,
                    double pollInterval, int lastSignal = 0);

} // namespace runyard
