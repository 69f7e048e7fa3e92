/*
 * Wraps each request in a closure for one worker, which makes the system call through calls_ and,
 * if there is a callback, posts the result to the main thread. signalAndWait uses the same queue
 * but blocks on a future, so earlier requests finish first. whenSent sends no signal: its closure
 * only hops back to the main thread once the queue has reached it.
 */
#include "Runyard/engine/supervision/RunSignaller.h"

#include <future>
#include <memory>
#include <utility>

namespace runyard {

RunSignaller::Calls RunSignaller::systemCalls() {
    Calls calls;
    calls.signalRun = [](pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellPath,
                         platform::FrozenLeader frozen) {
        return platform::signalRun(sid, leaderStartTime, signal, shellPath, frozen);
    };
    calls.releaseFrozenLeader = [](pid_t sid, int64_t leaderStartTime, int signal, std::optional<int>* commandStatus) {
        return platform::releaseFrozenLeader(sid, leaderStartTime, signal, platform::FrozenLeader::endHere,
                                             commandStatus);
    };
    return calls;
}

RunSignaller::RunSignaller(Calls calls) : calls_(std::move(calls)) {}

void RunSignaller::signal(pid_t sid, int64_t leaderStartTime, int signal, std::string shellPath,
                          platform::FrozenLeader frozen, std::function<void(platform::RunSignalResult)> done) {
    // The string and the callback are moved into the closure, which may run after this call has
    // returned. It is mutable so that `done` can be moved on once more.
    worker_.post([this, sid, leaderStartTime, signal, shellPath = std::move(shellPath), frozen,
                  done = std::move(done)]() mutable {
        const auto result = calls_.signalRun(sid, leaderStartTime, signal, shellPath, frozen);
        if (done) worker_.toMain([done = std::move(done), result] { done(result); });
    });
}

platform::RunSignalResult RunSignaller::signalAndWait(pid_t sid, int64_t leaderStartTime, int signal,
                                                      std::string shellPath) {
    // A std::promise cannot be copied; a shared pointer to it can, which keeps the closure
    // copyable.
    auto promise = std::make_shared<std::promise<platform::RunSignalResult>>();
    auto result = promise->get_future();
    worker_.post([this, sid, leaderStartTime, signal, shellPath = std::move(shellPath), promise] {
        promise->set_value(
            calls_.signalRun(sid, leaderStartTime, signal, shellPath, platform::FrozenLeader::endHere));
    });
    // Blocks until the closure has run. On the worker itself this would wait for a task queued
    // behind the current one.
    return result.get();
}

void RunSignaller::releaseFrozenLeader(pid_t sid, int64_t leaderStartTime, int signal,
                                       std::function<void(platform::LeaderRelease, std::optional<int>)> done) {
    worker_.post([this, sid, leaderStartTime, signal, done = std::move(done)]() mutable {
        // Filled in through the pointer on the worker, then copied into the closure for the main
        // thread.
        std::optional<int> commandStatus;
        const auto release = calls_.releaseFrozenLeader(sid, leaderStartTime, signal, &commandStatus);
        if (done) worker_.toMain([done = std::move(done), release, commandStatus] { done(release, commandStatus); });
    });
}

void RunSignaller::whenSent(std::function<void()> done) {
    worker_.post([this, done = std::move(done)]() mutable { worker_.toMain(std::move(done)); });
}

} // namespace runyard
