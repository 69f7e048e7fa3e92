#include "runyard-cli/supervision/ChildLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/supervision/OutputPump.h"
#include "runyard-cli/supervision/RunState.h"
#include "runyard-cli/supervision/SignalForwarding.h"
#include "shared/platform/ArgumentLimit.h"
#include "shared/platform/LoginShell.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/RunSession.h"
#include "shared/platform/SpawnSetup.h"
#include "shared/platform/Uuid.h"

extern char** environ;

namespace runyard::cli {

namespace {

using namespace std::chrono_literals;

// A descriptor that is closed when it goes out of scope (unless released).
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Moves a descriptor above the standard three, so duplicating onto 0-2 in the child cannot clobber it
// even when the tool was started with a standard stream closed.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(aboveStandardStreams(fds[0]));
    writeEnd.reset(aboveStandardStreams(fds[1]));
    return readEnd.get() >= 0 && writeEnd.get() >= 0;
}

struct CStrings {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    explicit CStrings(std::vector<std::string> values) : texts(std::move(values)) {
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    char** data() { return pointers.data(); }
};

bool endingRequested() {
    return runstate::receivedInterrupt.load() || runstate::receivedTerminate.load() ||
           runstate::stopRequestedForCurrentRun();
}

// Waits up to `limit` for the session to have no live member but the held leader.
bool waitForEmptySession(pid_t sid, int64_t startTime, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!platform::sessionMembers(sid, startTime, sid).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The leader has exited but is not reaped yet (its zombie keeps the session id ours): ends whatever
// else of the run still runs.
void sweepSession(pid_t sid, int64_t startTime) {
    if (platform::sessionMembers(sid, startTime, sid).empty()) return;
    platform::signalRun(sid, startTime, SIGTERM);
    if (waitForEmptySession(sid, startTime, 2000ms)) return;
    platform::signalRun(sid, startTime, SIGKILL);
    waitForEmptySession(sid, startTime, 1000ms);
}

// Waits for the child to exit without reaping it, so its pid and group id stay ours until we are done
// with them. False when the child cannot be waited for.
bool waitWithoutReaping(pid_t pid, siginfo_t& info) {
    while (true) {
        std::memset(&info, 0, sizeof info);
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Polls (without blocking or reaping) whether the child has exited.
bool hasExited(pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) return errno != EINTR;
    return info.si_pid == pid;
}

// A background manager must not leave a run nobody can see or stop: end the child's group.
void stopUnregisteredChild(pid_t pid, int64_t startTime) {
    platform::signalVerifiedGroup(pid, startTime, SIGTERM);
    for (int i = 0; i < 30 && !hasExited(pid); ++i)
        std::this_thread::sleep_for(100ms);
    if (!hasExited(pid)) platform::signalVerifiedGroup(pid, startTime, SIGKILL);
}

// Saves the registry row of a freshly launched child; false, with the reason in `error`, when that was
// impossible.
bool registerChild(const LaunchRequest& request, pid_t pid, int64_t startTime, std::string& error) {
    const auto& registry = runstate::runRegistry();
    if (!registry) {
        error = "the runtime registry is unavailable";
        return false;
    }
    if (runstate::currentInstanceId.empty())
        runstate::currentInstanceId = platform::Uuid::random().toString();
    RuntimeInstance row;
    row.instanceId = runstate::currentInstanceId;
    row.commandId = request.commandId;
    row.slug = request.slug;
    row.displayName = request.displayName;
    row.leafPid = pid;
    pid_t group = getpgid(pid);
    row.pgid = group > 0 ? group : pid;
    row.managerPid = getpid();
    row.source = "cli";
    row.startedAt = platform::now();
    row.startTvsec = startTime;
    row.stopRequested = false;
    row.managerStartTvsec = platform::processStartTime(getpid()).value_or(0);
    row.runToken = runstate::runToken();
    try {
        registry->saveInstance(row);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

// Two pump threads and a way to wait for both.
class Pumps {
  public:
    void start(int fd, PumpTarget target) {
        threads_.emplace_back([this, fd, target] {
            pumpOutput(fd, target, abandon_);
            std::lock_guard lock(mutex_);
            ++finished_;
            done_.notify_all();
        });
    }
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, limit, [this] { return finished_ == threads_.size(); });
    }
    void abandon() { abandon_.store(true); }
    void join() {
        for (auto& thread : threads_)
            thread.join();
    }

  private:
    std::vector<std::thread> threads_;
    std::atomic<bool> abandon_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    size_t finished_ = 0;
};

} // namespace

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& own, bool terminal) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    if (terminal) {
        variables["FORCE_COLOR"] = "1";
        variables["CLICOLOR_FORCE"] = "1";
        variables.try_emplace("TERM", "xterm-256color");
        variables["COLORTERM"] = "truecolor";
    }
    variables["PYTHONUNBUFFERED"] = "1";
    for (const auto& [name, value] : own)
        variables[name] = value;
    std::vector<std::string> texts;
    texts.reserve(variables.size());
    for (const auto& [name, value] : variables)
        texts.push_back(name + "=" + value);
    return texts;
}

ChildExit spawnAndWait(const LaunchRequest& request) {
    std::string shell = platform::loginShell();
    std::vector<std::string> arguments{shell};
    for (auto& argument : platform::loginShellArguments(request.commandText, shell))
        arguments.push_back(argument);
    CStrings argv(std::move(arguments));
    auto environment = childEnvironment(request.environment, stdoutIsTerminal());
    // What proves that a process belongs to this run when a stop comes from the registry.
    platform::setRunToken(environment, runstate::runToken());
    CStrings envp(environment);

    Descriptor outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        throw CLIError("Failed to create pipes");
    Descriptor devNull(aboveStandardStreams(open("/dev/null", O_RDONLY | O_CLOEXEC)));
    if (devNull.get() < 0) throw CLIError("Failed to open /dev/null");

    platform::SpawnSetup spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, devNull.get(), 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, errWrite.get(), 2);
    // The new session's controlling terminal: opened (without O_NOCTTY) by the session leader, it
    // becomes its terminal; the shell's job control uses it, the streams stay ours, and what is written
    // to it is read like them.
    auto terminal = platform::ControllingTerminal::open();
    if (terminal) {
        posix_spawn_file_actions_addopen(&spawn.actions, devNull.get(), terminal->path(), O_RDWR, 0);
        posix_spawn_file_actions_addclose(&spawn.actions, devNull.get());
    }
    posix_spawn_file_actions_addchdir_np(&spawn.actions, request.workingDirectory.c_str());
    // The command must not inherit the supervisor's handlers, ignored signals or mask.
    spawn.startNewSession();

    // Our own lines must come before the child's on a shared terminal or file.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    int code = posix_spawn(&pid, shell.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    devNull.reset();
    outWrite.reset();
    errWrite.reset();
    if (code == E2BIG) throw CLIError(platform::argumentLimitMessage(argv.texts, envp.texts));
    if (code != 0) throw CLIError(std::string("Could not start the login shell ") + shell + ": " + std::strerror(code));

    ChildExit result;
    runstate::currentChildPid.store(pid);
    int64_t startTime = platform::processStartTime(pid).value_or(0);
    SignalForwarding::setChildGroup(pid, startTime, shell);

    if (request.registerInstance && !registerChild(request, pid, startTime, result.registrationError) &&
        runstate::detachedManager) {
        result.registrationFailed = true;
        stopUnregisteredChild(pid, startTime);
    }

    Pumps pumps;
    bool echo = !runstate::detachedManager;
    pumps.start(outRead.release(),
                {echo ? STDOUT_FILENO : -1, runstate::currentOutputWriter, OutputStreamKind::out});
    pumps.start(errRead.release(),
                {echo ? STDERR_FILENO : -1, runstate::currentOutputWriter, OutputStreamKind::err});
    // What the run writes to its terminal (/dev/tty) is output like its standard output.
    if (terminal) {
        if (int fd = terminal->readerDescriptor(); fd >= 0)
            pumps.start(fd, {echo ? STDOUT_FILENO : -1, runstate::currentOutputWriter, OutputStreamKind::out});
    }

    siginfo_t info;
    bool waited = waitWithoutReaping(pid, info);
    int waitError = errno;
    if (terminal) terminal->releaseHold();
    SignalForwarding::clearChildGroup();
    runstate::currentChildPid.store(0);

    if (waited) {
        // While the exited leader is held, its group id is still ours: anything left in the group is
        // ended when the run is being ended, and the pipes are read until they close.
        bool swept = false;
        if (endingRequested()) {
            sweepSession(pid, startTime);
            swept = true;
        }
        auto sweptAt = std::chrono::steady_clock::now();
        auto lastCheck = sweptAt;
        while (!pumps.waitFor(100ms)) {
            auto now = std::chrono::steady_clock::now();
            if (swept) {
                // Something outside the group still holds a pipe: keep what is there and move on.
                if (now - sweptAt >= 1000ms) pumps.abandon();
                continue;
            }
            if (now - lastCheck < 500ms) continue;
            lastCheck = now;
            if (endingRequested()) {
                sweepSession(pid, startTime);
                swept = true;
                sweptAt = std::chrono::steady_clock::now();
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (info.si_code == CLD_EXITED)
            result.status = info.si_status;
        else if (info.si_status == SIGKILL && SignalForwarding::statusOfEndedShell())
            result.status = *SignalForwarding::statusOfEndedShell(); // how the command of its frozen shell ended
        else if (info.si_status == SIGKILL && SignalForwarding::endingSignal() != 0)
            result.status = 128 + SignalForwarding::endingSignal(); // its shell was ended for that signal
        else
            result.status = 128 + info.si_status;
    } else {
        // The child cannot be waited for (someone else reaped it): its status is unknown, not success.
        pumps.abandon();
        result.lost = true;
        result.status = 1;
        runstate::storeLine(std::string("■ Lost track of the process: waitpid failed (") +
                            std::strerror(waitError) + ")");
    }
    pumps.join();
    return result;
}

} // namespace runyard::cli
