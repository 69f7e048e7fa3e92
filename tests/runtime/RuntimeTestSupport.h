#pragma once
// Helpers for the runtime suite: child processes with a ready handshake, a stand-in supervisor that
// removes a run's row when its process ends, and raw access to the database files.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "shared/db/Connection.h"
#include "shared/platform/Dates.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/support/ExecHandshake.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

// What a child shows of a run (RunMembership.h): the run token in its environment, and the manager
// marker of a run held open (as the tool's supervisor holds it).
struct RunProof {
    std::string token;
    std::string managerToken;

    // A run's own leaf: a fresh token in its environment.
    static RunProof freshToken() { return {platform::newRunToken(), {}}; }
};

// A /bin/sh child running `script`, in a session of its own unless `newSession` is false. Its
// standard output is a pipe the test reads; the child is reaped by a thread of its own, which then
// runs `onExit` (the stand-in supervisor; exceptions are swallowed). The constructor returns once
// the shell has started.
class Child {
  public:
    explicit Child(const std::string& script, std::function<void()> onExit = {}, bool newSession = true,
                   const RunProof& proof = {})
        : token_(proof.token), onExit_(std::move(onExit)) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // Everything the child needs is made here: after fork() it makes only async-signal-safe calls.
        ChildEnvironment environment(platform::runTokenVariable, proof.token);
        const std::string marker =
            proof.managerToken.empty() ? std::string() : platform::runManagerMarkerName(proof.managerToken);
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        ExecHandshake started;
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Started as a supervisor starts a run: default signals, whatever this test inherited
            // (a runner started in the background ignores SIGINT).
            for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE})
                ::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (newSession) setsid();
            if (!marker.empty()) memfd_create(marker.c_str(), 0); // kept across exec
            dup2(fds[1], 1);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            execve("/bin/sh", const_cast<char* const*>(argv), environment.get());
            _exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
        // Once exec'd, the shell runs with the run's environment and session, as a registered run's
        // process does, and a signal sent now reaches it.
        started.waitForExec();
        startTime_ = platform::processStartTime(pid_).value_or(0);
        reaper_ = std::thread([this] {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            try {
                if (onExit_) onExit_();
            } catch (...) {
            }
            exited_ = true;
        });
    }
    ~Child() {
        if (!exited_) kill(pid_, SIGKILL);
        reaper_.join();
        ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads the child's output until it contains `text` or `seconds` pass.
    bool waitForOutput(const std::string& text, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[256];
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return output_.find(text) != std::string::npos;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Waits for the child to be reaped; true when it was within `seconds`.
    bool waitForExit(double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exited_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return exited_;
    }

    pid_t pid() const { return pid_; }
    int64_t startTime() const { return startTime_; }
    // The run token in its environment (empty: none).
    const std::string& token() const { return token_; }
    bool exited() const { return exited_; }
    // The signal that ended the child, or 0.
    int terminatingSignal() const { return WIFSIGNALED(status_.load()) ? WTERMSIG(status_.load()) : 0; }

  private:
    pid_t pid_ = -1;
    std::string token_;
    int out_ = -1;
    int64_t startTime_ = 0;
    std::string output_;
    std::function<void()> onExit_;
    std::atomic<int> status_{0};
    std::atomic<bool> exited_{false};
    std::thread reaper_;
};

// A registry row for a leaf (and optionally a manager).
inline RuntimeInstance makeInstance(int32_t leafPid, int64_t startTvsec, const std::string& source = "cli") {
    RuntimeInstance row;
    row.instanceId = platform::Uuid::random().toString();
    row.displayName = "worker";
    row.leafPid = leafPid;
    row.pgid = leafPid;
    row.managerPid = 0;
    row.source = source;
    row.startedAt = platform::now();
    row.startTvsec = startTvsec;
    return row;
}

// The row of the run `leaf` stands for: its ids, start time and the token it carries.
inline RuntimeInstance makeInstance(const Child& leaf, const std::string& source = "cli") {
    RuntimeInstance row = makeInstance(leaf.pid(), leaf.startTime(), source);
    row.runToken = leaf.token();
    return row;
}

inline int64_t ownStartTime() {
    return platform::processStartTime(getpid()).value_or(0);
}

} // namespace runyard::test
