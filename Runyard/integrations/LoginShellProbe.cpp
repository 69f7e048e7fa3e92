/*
 * Finds the PATH that a login shell sets up by starting the shell with a printf command and
 * reading its standard output through a pipe. loginShellPath() spawns it, collects output until
 * end of file and then waits for the exit, all against one deadline. parseProbeOutput() then cuts
 * the value out from behind anything the start-up files printed.
 */
#include "Runyard/integrations/LoginShellProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringDecoder>
#include <cerrno>
#include <vector>

#include "shared/platform/LoginShell.h"
#include "shared/platform/SpawnSetup.h"

extern char** environ;

namespace runyard::shellprobe {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never negative, because poll() takes a negative timeout as "wait without limit".
    return left.count() < 0 ? 0 : int(left.count());
}

// Waits for the child until the deadline; false when it is still running then.
bool waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as no such child, also counts as finished, since more
        // waiting cannot change it.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (remainingMs(deadline) == 0) return false;
        ::usleep(5000);
    }
}

} // namespace

std::string probeShell() {
    return platform::loginShell();
}

std::optional<QString> parseProbeOutput(const std::string& output) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(output.data(), qsizetype(output.size())));
    if (decoder.hasError()) return std::nullopt;
    // Start-up files may print first: `hello __RY_PATH__/usr/bin:/bin` gives `/usr/bin:/bin`.
    qsizetype at = text.indexOf(QLatin1String(marker));
    if (at < 0) return std::nullopt;
    QString value = text.mid(at + qsizetype(std::strlen(marker))).trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> loginShellPath(const std::string& shell, std::chrono::milliseconds timeLimit) {
    if (!isExecutableFile(shell)) return std::nullopt;
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back end of file. The dup2 onto standard output below clears the flag
    // for that copy.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;

    platform::SpawnSetup spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A session of its own: no controlling terminal to stop on, and one group to kill at the limit.
    spawn.startNewSession();

    const std::string command = std::string("printf '%s' \"") + marker + "$PATH\"";
    std::vector<std::string> words = {shell, "-l", "-i", "-c", command};
    std::vector<char*> argv;
    // The pointers lead into `words`, which must stay unchanged until the spawn is done.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // The parent's write end is closed right after this in both outcomes; while it is open, read()
    // cannot report end of file.
    int failed = ::posix_spawn(&pid, shell.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    std::string output;
    bool complete = false;
    char buffer[4096];
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&fd, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break; // time is up
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            complete = true;
            break;
        }
        // Output past the cap is still read but dropped, so the shell does not block on a full
        // pipe.
        if (output.size() < outputLimit) output.append(buffer, size_t(std::min<size_t>(size_t(got), outputLimit - output.size())));
    }
    ::close(pipeFds[0]);
    if (!complete || !waitUntil(pid, deadline)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie is left behind.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    return parseProbeOutput(output);
}

} // namespace runyard::shellprobe
