#include "shared/runtime/StopLadder.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "shared/runtime/RunTargets.h"

namespace runyard {

namespace {

using Clock = std::chrono::steady_clock;

// The row as the registry has it now. When the registry cannot be read, the row we hold stands in:
// a failed read is never taken for a run that has ended.
struct Observation {
    bool readable = true;
    std::optional<RuntimeInstance> row;
};

Observation observe(RuntimeRegistry& registry, const RuntimeInstance& held) {
    try {
        return {true, registry.instance(held.instanceId)};
    } catch (const std::exception&) {
        return {false, held};
    }
}

bool isDead(const RuntimeInstance& row) {
    return row.liveness() == InstanceLiveness::dead;
}

using targets::runAlive;

// A run of the tool whose supervisor lives: the supervisor ends its frozen shell itself, after reading
// how the command ended, and reports that as the run's status (not the shell's SIGKILL).
platform::FrozenLeader frozenLeaderOf(const RuntimeInstance& snapshot) {
    return snapshot.source == "cli" && snapshot.isManagerAlive() ? platform::FrozenLeader::leaveToSupervisor
                                                                 : platform::FrozenLeader::endHere;
}

// Signals the whole run, but only the registered run, proven (RunTargets.h): every member of its
// session, a leading shell frozen first and ended after its command (RunSession.h).
void signalGroup(const RuntimeInstance& snapshot, int signal) {
    targets::signalRun(snapshot, signal, frozenLeaderOf(snapshot));
}

bool hasEndedNow(const RuntimeInstance& snapshot, RuntimeRegistry& registry) {
    // Members of the run's session that outlived its leaf (and perhaps its supervisor) keep it going.
    if (!snapshot.isProcessGroupAlive() && targets::runSessionProven(snapshot)) return false;
    Observation seen = observe(registry, snapshot);
    if (!seen.row) return true;
    return isDead(*seen.row);
}

} // namespace

bool RuntimeInstance::isProcessGroupAlive() const {
    return isRegisteredProcessAlive(leafPid, startTvsec) && (runAlive(*this) || targets::leafOfMarkedManager(*this));
}

bool RuntimeInstance::isManagerAlive() const {
    return targets::managerMarked(*this);
}

bool RuntimeInstance::hasEnded(RuntimeRegistry& registry) const {
    return hasEndedNow(*this, registry);
}

void RuntimeInstance::waitUntilEnded(RuntimeRegistry& registry, double timeoutSeconds) const {
    runyard::waitUntilEnded(*this, registry, timeoutSeconds, StopLadderTimings{}.pollInterval);
}

void waitUntilEnded(const RuntimeInstance& instance, RuntimeRegistry& registry, double timeoutSeconds,
                    double pollInterval, int lastSignal) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    const auto pause =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pollInterval));
    RuntimeInstance held = instance;
    while (Clock::now() < deadline) {
        // A shell frozen by a stop is ended once its command has gone (RunSession.h).
        targets::releaseFrozenLeader(held, lastSignal, frozenLeaderOf(held));
        Observation seen = observe(registry, held);
        // Re-read every poll, so the wait follows a supervisor that relaunched its child and saved the
        // row again. What is left of the run's session is waited for even when the row is gone.
        if (seen.row) held = *seen.row;
        const bool sessionLeft = targets::runSessionProven(held);
        if (!seen.row && !sessionLeft) return;
        if (!held.isProcessGroupAlive() && !held.isManagerAlive() && !sessionLeft) return;
        std::this_thread::sleep_for(pause);
    }
}

std::optional<std::string> RuntimeInstance::stopInstance(RuntimeRegistry& registry, bool force) const {
    return runyard::stopInstance(*this, registry, force, StopLadderTimings{});
}

std::optional<std::string> stopInstance(const RuntimeInstance& instance, RuntimeRegistry& registry,
                                        bool force, const StopLadderTimings& timings) {
    // A row that nothing of its run proves (of an earlier boot, with ids that other processes have now,
    // or whose run has ended) names nobody to signal or wait for: it goes at once.
    if (instance.liveness() == InstanceLiveness::dead) {
        try {
            registry.deleteInstanceIfUnchanged(instance);
        } catch (const std::exception&) {
        }
        return std::string(stopResultStopRequested);
    }
    int lastSignal = 0;
    auto wait = [&](double seconds) {
        waitUntilEnded(instance, registry, seconds, timings.pollInterval, lastSignal);
    };
    std::optional<std::string> last;

    if (runAlive(instance)) {
        if (force) {
            signalGroup(instance, SIGKILL);
            last = stopSignalKill;
        } else {
            signalGroup(instance, lastSignal = SIGINT);
            wait(timings.afterGroupInterrupt);
            last = stopSignalInterrupt;
            if (runAlive(instance)) {
                signalGroup(instance, lastSignal = SIGTERM);
                wait(timings.afterGroupTerminate);
                last = stopSignalTerminate;
            }
            if (runAlive(instance)) {
                signalGroup(instance, SIGKILL);
                last = stopSignalKill;
            }
        }
    }

    wait(force ? timings.settleForced : timings.settle);
    if (instance.hasEnded(registry)) return last ? last : std::optional<std::string>(stopResultStopRequested);

    // A supervisor of the tool that outlives its child (counting down to a restart, or stuck) is
    // stopped itself. The app is never signalled: its rows have source "app".
    if (instance.source != "cli" || !targets::managerProven(instance)) return std::nullopt;
    targets::signalManager(instance, SIGINT);
    wait(timings.afterManagerInterrupt);
    if (!instance.hasEnded(registry) && instance.isManagerAlive()) {
        targets::signalManager(instance, SIGTERM);
        wait(timings.afterManagerTerminate);
    }
    if (!instance.hasEnded(registry) && instance.isManagerAlive()) {
        targets::signalManager(instance, SIGKILL);
        wait(timings.afterManagerKill);
    }
    if (instance.hasEnded(registry)) return std::string(stopSignalKill);
    return std::nullopt;
}

} // namespace runyard
