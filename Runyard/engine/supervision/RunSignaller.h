#pragma once
// Signalling a run reads /proc over and over and may wait for its shell to stop: a few milliseconds
// as a rule, up to about 100 ms on a loaded machine. The app never does that on its main thread: every
// signal goes through one worker thread, in the order it was asked for, so two signals to one run never
// overtake each other (a Force Stop after a Stop lands after it). Results come back to the main thread
// as queued calls.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "shared/platform/RunSession.h"

namespace runyard {

class RunSignaller {
  public:
    // What reaches the system; tests put something in between.
    struct Calls {
        std::function<platform::RunSignalResult(pid_t sid, int64_t leaderStartTime, int signal,
                                                const std::string& shellPath, platform::FrozenLeader frozen)>
            signalRun;
        std::function<platform::LeaderRelease(pid_t sid, int64_t leaderStartTime, int signal,
                                              std::optional<int>* commandStatus)>
            releaseFrozenLeader;
    };
    static Calls systemCalls();

    // Create and destroy on the main thread. Destruction carries out every signal already asked for.
    explicit RunSignaller(Calls calls = systemCalls());
    RunSignaller(const RunSignaller&) = delete;
    RunSignaller& operator=(const RunSignaller&) = delete;

    // Signals the run (platform::signalRun) on the worker; `done`, when given, receives the result on
    // the main thread. Whatever `done` refers to may be gone by then: it must hold it weakly.
    void signal(pid_t sid, int64_t leaderStartTime, int signal, std::string shellPath,
                platform::FrozenLeader frozen = platform::FrozenLeader::endHere,
                std::function<void(platform::RunSignalResult)> done = {});
    // The same, waiting for it (and for every signal asked before it): only where the caller must know
    // the run is signalled before it goes on (teardown). Never from the worker.
    platform::RunSignalResult signalAndWait(pid_t sid, int64_t leaderStartTime, int signal,
                                            std::string shellPath);
    // Ends (or lets go) a frozen leading shell whose command has gone (platform::releaseFrozenLeader) on
    // the worker; `done` receives what became of it, and how the command ended when it was ended or let
    // go, on the main thread.
    void releaseFrozenLeader(pid_t sid, int64_t leaderStartTime, int signal,
                             std::function<void(platform::LeaderRelease, std::optional<int>)> done = {});
    // `done` runs on the main thread once every signal asked for so far has been sent.
    void whenSent(std::function<void()> done);

  private:
    Calls calls_;
    BackgroundExecutor worker_;
};

} // namespace runyard
