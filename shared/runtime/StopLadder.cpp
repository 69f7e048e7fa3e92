#include "shared/runtime/StopLadder.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunSession.h"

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

// A run whose leaf leads its own session (every run started by the app or the tool): the run is that
// session, and it lives on in members the leaf started even when the leaf itself is gone.
bool leadsSession(const RuntimeInstance& snapshot) {
    return snapshot.pgid > 1 && snapshot.pgid == snapshot.leafPid && snapshot.startTvsec != 0;
}

// Anything of the run is still alive: its leaf, or a member of its session started since the run began.
// A session id is never handed to a new process while a member of the session lives, so members that
// remain are the run's own.
bool runAlive(const RuntimeInstance& snapshot) {
    if (snapshot.isProcessGroupAlive()) return true;
    return leadsSession(snapshot) && platform::runIsAlive(snapshot.pgid, snapshot.startTvsec);
}

// Signals the whole run, but only while it is still the registered one: never a group id <= 1 or our
// own, and never when its leader's id now belongs to another process. Every member of the session gets
// it, a leading shell frozen first and ended after its command (RunSession.h). A row whose group is not
// led by its leaf gets the signal on the verified leaf alone.
// A run of the tool whose supervisor lives: the supervisor ends its frozen shell itself, after reading
// how the command ended, and reports that as the run's status (not the shell's SIGKILL).
platform::FrozenLeader frozenLeaderOf(const RuntimeInstance& snapshot) {
    return snapshot.source == "cli" && snapshot.isManagerAlive() ? platform::FrozenLeader::leaveToSupervisor
                                                                 : platform::FrozenLeader::endHere;
}

void signalGroup(const RuntimeInstance& snapshot, int signal) {
    if (snapshot.pgid <= 1) return;
    if (leadsSession(snapshot))
        platform::signalRun(snapshot.pgid, snapshot.startTvsec, signal, {}, frozenLeaderOf(snapshot));
    else
        platform::signalVerifiedProcess(snapshot.leafPid, snapshot.startTvsec, signal);
}

void signalManager(const RuntimeInstance& snapshot, int signal) {
    if (snapshot.managerStartTvsec == 0) return;
    platform::signalVerifiedProcess(snapshot.managerPid, snapshot.managerStartTvsec, signal);
}

bool hasEndedNow(const RuntimeInstance& snapshot, RuntimeRegistry& registry) {
    // Members of the run's session that outlived its leaf (and perhaps its supervisor) keep it going.
    if (leadsSession(snapshot) && !snapshot.isProcessGroupAlive() &&
        platform::runIsAlive(snapshot.pgid, snapshot.startTvsec))
        return false;
    Observation seen = observe(registry, snapshot);
    if (!seen.row) return true;
    return isDead(*seen.row);
}

} // namespace

bool RuntimeInstance::isProcessGroupAlive() const {
    return isRegisteredProcessAlive(leafPid, startTvsec);
}

bool RuntimeInstance::isManagerAlive() const {
    return managerStartTvsec != 0 && isRegisteredProcessAlive(managerPid, managerStartTvsec);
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
        if (leadsSession(held))
            platform::releaseFrozenLeader(held.pgid, held.startTvsec, lastSignal, frozenLeaderOf(held));
        Observation seen = observe(registry, held);
        // Re-read every poll, so the wait follows a supervisor that relaunched its child and saved the
        // row again. What is left of the run's session is waited for even when the row is gone.
        if (seen.row) held = *seen.row;
        const bool sessionLeft = leadsSession(held) && platform::runIsAlive(held.pgid, held.startTvsec);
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
    if (instance.source != "cli" || !instance.isManagerAlive()) return std::nullopt;
    signalManager(instance, SIGINT);
    wait(timings.afterManagerInterrupt);
    if (!instance.hasEnded(registry) && instance.isManagerAlive()) {
        signalManager(instance, SIGTERM);
        wait(timings.afterManagerTerminate);
    }
    if (!instance.hasEnded(registry) && instance.isManagerAlive()) {
        signalManager(instance, SIGKILL);
        wait(timings.afterManagerKill);
    }
    if (instance.hasEnded(registry)) return std::string(stopSignalKill);
    return std::nullopt;
}

} // namespace runyard
