#include "shared/runtime/StopLadder.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "shared/platform/ProcessInfo.h"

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

// Signals the run's process group, but only a group that is still the registered one: never a group id
// <= 1 or our own group, and only while its leader (the leaf) passes the start-time test. A row whose
// group is not led by its leaf gets the signal on the verified leaf alone.
void signalGroup(const RuntimeInstance& snapshot, int signal) {
    if (snapshot.pgid <= 1) return;
    if (snapshot.pgid == snapshot.leafPid)
        platform::signalVerifiedGroup(snapshot.pgid, snapshot.startTvsec, signal);
    else
        platform::signalVerifiedProcess(snapshot.leafPid, snapshot.startTvsec, signal);
}

void signalManager(const RuntimeInstance& snapshot, int signal) {
    if (snapshot.managerStartTvsec == 0) return;
    platform::signalVerifiedProcess(snapshot.managerPid, snapshot.managerStartTvsec, signal);
}

bool hasEndedNow(const RuntimeInstance& snapshot, RuntimeRegistry& registry) {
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
                    double pollInterval) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    const auto pause =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pollInterval));
    RuntimeInstance held = instance;
    while (Clock::now() < deadline) {
        Observation seen = observe(registry, held);
        if (!seen.row) return;
        // Re-read every poll, so the wait follows a supervisor that relaunched its child and saved the
        // row again.
        held = *seen.row;
        if (!held.isProcessGroupAlive() && !held.isManagerAlive()) return;
        std::this_thread::sleep_for(pause);
    }
}

std::optional<std::string> RuntimeInstance::stopInstance(RuntimeRegistry& registry, bool force) const {
    return runyard::stopInstance(*this, registry, force, StopLadderTimings{});
}

std::optional<std::string> stopInstance(const RuntimeInstance& instance, RuntimeRegistry& registry,
                                        bool force, const StopLadderTimings& timings) {
    auto wait = [&](double seconds) { waitUntilEnded(instance, registry, seconds, timings.pollInterval); };
    std::optional<std::string> last;

    if (instance.isProcessGroupAlive()) {
        if (force) {
            signalGroup(instance, SIGKILL);
            last = stopSignalKill;
        } else {
            signalGroup(instance, SIGINT);
            wait(timings.afterGroupInterrupt);
            last = stopSignalInterrupt;
            if (instance.isProcessGroupAlive()) {
                signalGroup(instance, SIGTERM);
                wait(timings.afterGroupTerminate);
                last = stopSignalTerminate;
            }
            if (instance.isProcessGroupAlive()) {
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
