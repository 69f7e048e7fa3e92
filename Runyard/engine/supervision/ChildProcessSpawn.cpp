/*
 * Starts one program with posix_spawn, watches a pidfd for its exit and reaps it. start() sets up
 * the pid, the pidfd and the notifier that the other methods work on. The exit is taken by
 * collect(), reached either from the notifier, which then tells the handler, or from
 * waitForFinished(), which does not. Once finished_ is set, isRunning() is false, so a reaped pid
 * is not signalled or waited for again.
 */
#include "Runyard/engine/supervision/ChildProcessSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
// glibc 2.36's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <vector>

#include "shared/platform/ArgumentLimit.h"
#include "shared/platform/SpawnSetup.h"

namespace runyard {

namespace {

std::string failure(const char* step, int code) {
    return std::string(step) + ": " + std::strerror(code);
}

// Resetting to -1 lets collect(), closeInput() and the destructor all ask for the same close
// without hitting a number reused since.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Null-terminated pointers into `texts`, which must outlive them.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcessSpawn::ChildProcessSpawn(ShellLauncher::ShellInvocation invocation)
    : invocation_(std::move(invocation)) {}

ChildProcessSpawn::~ChildProcessSpawn() {
    finishedHandler_ = nullptr;
    if (isRunning()) {
        // Nothing outlives its owner, and nothing is left unreaped.
        kill();
        waitForFinished(5000);
    }
    // The notifier watches pidFd_, so it goes before that descriptor is closed.
    exitNotifier_.reset();
    closeIfOpen(input_);
    closeIfOpen(pidFd_);
}

std::optional<std::string> ChildProcessSpawn::start(int outputFd, int errorFd, const std::string& terminalPath) {
    int inputPipe[2] = {-1, -1};
    // O_CLOEXEC keeps both original ends out of the program. If it inherited the write end, its
    // own standard input would never reach the end.
    if (::pipe2(inputPipe, O_CLOEXEC) != 0) return failure("pipe", errno);
    int inputRead = inputPipe[0];
    input_ = inputPipe[1];

    platform::SpawnSetup spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, inputRead, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, errorFd, STDERR_FILENO);
    // The actions run in the order added: the pipe must already be on standard input, because the
    // open below takes over the number of inputRead.
    if (!terminalPath.empty()) {
        // Opened without O_NOCTTY by the leader of a new session (the session is made before the file
        // actions run), the terminal becomes its controlling terminal; the descriptor itself is not kept.
        posix_spawn_file_actions_addopen(&spawn.actions, inputRead, terminalPath.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_addclose(&spawn.actions, inputRead);
    }
    if (!invocation_.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&spawn.actions, invocation_.workingDirectory.c_str());
    spawn.startNewSession();

    std::vector<std::string> arguments{invocation_.program};
    arguments.insert(arguments.end(), invocation_.arguments.begin(), invocation_.arguments.end());
    std::vector<std::string> environment;
    environment.reserve(invocation_.environment.size());
    for (const auto& [name, value] : invocation_.environment)
        environment.push_back(name + "=" + value);
    // Taken only once both vectors are complete, since later growth could move the strings.
    // Program /bin/sh with arguments -c and ls gives four pointers, the last one null.
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    pid_t pid = 0;
    const int code =
        ::posix_spawn(&pid, invocation_.program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    ::close(inputRead);
    if (code == E2BIG) {
        closeIfOpen(input_);
        return platform::argumentLimitMessage(arguments, environment);
    }
    if (code != 0) {
        closeIfOpen(input_);
        // posix_spawn does not say which step failed; a directory that cannot be entered is the likely one.
        struct stat directory {};
        const bool badDirectory = !invocation_.workingDirectory.empty() &&
                                  (::stat(invocation_.workingDirectory.c_str(), &directory) != 0 ||
                                   !S_ISDIR(directory.st_mode));
        return failure(badDirectory ? "chdir" : "execve", code);
    }
    pid_ = pid;
    pidFd_ = ::pidfd_open(pid, 0);
    if (pidFd_ < 0) {
        // Saved because the cleanup can overwrite errno. Without a pidfd, kill() and
        // waitForFinished() use the pid, which cannot be reused until the child is reaped.
        const int error = errno;
        kill();
        waitForFinished(5000);
        pid_ = 0;
        closeIfOpen(input_);
        return failure("pidfd_open", error);
    }
    exitNotifier_ = std::make_unique<QSocketNotifier>(pidFd_, QSocketNotifier::Read);
    QObject::connect(exitNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (!collect()) return;
        // Moved out first, so the handler runs at most once and may set another while it executes.
        if (auto handler = std::move(finishedHandler_)) {
            finishedHandler_ = nullptr;
            handler(status_, bySignal_);
        }
    });
    return std::nullopt;
}

bool ChildProcessSpawn::collect() {
    if (finished_) return true;
    if (pidFd_ < 0) return false;
    siginfo_t info{};
    int result;
    do {
        // With WNOHANG, a child that still runs gives result 0 and leaves si_pid at zero, which
        // tells it from an exit.
        result = ::waitid(P_PIDFD, static_cast<id_t>(pidFd_), &info, WEXITED | WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Collected elsewhere (it can only have exited): reported as a plain failure.
        info.si_code = CLD_EXITED;
        info.si_status = -1;
    } else if (info.si_pid == 0) {
        return false;
    }
    finished_ = true;
    // For a death by signal si_status is the signal number: SIGKILL gives 9 with bySignal_ true,
    // while exit code 3 gives 3 with false.
    bySignal_ = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    status_ = info.si_status;
    // A pidfd stays readable after the exit, so an enabled notifier would keep firing.
    if (exitNotifier_) exitNotifier_->setEnabled(false);
    closeIfOpen(input_);
    return true;
}

void ChildProcessSpawn::closeInput() {
    closeIfOpen(input_);
}

void ChildProcessSpawn::kill() {
    if (!isRunning()) return;
    if (pidFd_ >= 0)
        ::pidfd_send_signal(pidFd_, SIGKILL, nullptr, 0);
    else
        ::kill(pid_, SIGKILL);
}

bool ChildProcessSpawn::waitForFinished(int milliseconds) {
    if (!isRunning()) return finished_;
    if (pidFd_ < 0) {
        // Without a pidfd only a blocking wait is possible; it is used only on a program just killed.
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        finished_ = true;
        return true;
    }
    pollfd exit{pidFd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&exit, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    // On a timeout poll returns 0, so this gives false and leaves the exit to be collected later.
    return ready > 0 && collect();
}

} // namespace runyard
