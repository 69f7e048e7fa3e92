/*
 * Redirects the process's environment into a private directory tree and runs child programs with a
 * known environment and signal state. A TempEnvironment changes variables of the whole process, so
 * whatever reads them meanwhile sees the private tree. runProcess copies the environment as it
 * stands at the call, starts the program with the attributes from setForegroundJob, moves input
 * and output through three pipes in one poll loop until both outputs close or time runs out, and
 * last reaps the child.
 */
#include "tests/support/TempEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace runyard::test {

namespace fs = std::filesystem;

TempEnvironment::TempEnvironment() {
    std::string pattern = (fs::temp_directory_path() / "runyard-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (auto dir : {home(), dataHome(), configHome(), runtimeHome()}) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    set("HOME", home().string());
    set("XDG_DATA_HOME", dataHome().string());
    set("XDG_CONFIG_HOME", configHome().string());
    set("XDG_RUNTIME_DIR", runtimeHome().string());
    for (const char* name : {"RUNYARD_RUNTIME_DIR", "RUNYARD_STORAGE_DIR", "RUNYARD_PERSIST_OUTPUT"})
        set(name, std::nullopt);
}

TempEnvironment::~TempEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TempEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change records the old value; a second set() of the same name would otherwise
    // save the test's own value and the destructor would restore that. nullopt records that the
    // variable was absent.
    if (!saved_.contains(name)) {
        const char* old = getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

fs::path writeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

fs::path writeExecutable(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void setForegroundJob(posix_spawnattr_t& attributes) {
    // The values set below count only for the flags named here. Group 0 makes the child lead a
    // group whose id is its own pid, which lets runProcess signal the whole group through -pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
}

ChildEnvironment::ChildEnvironment(const std::string& name, const std::string& value) {
    // The "=" is part of the prefix, so replacing PATH leaves an entry such as PATHEXT=x alone.
    const std::string prefix = name + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) entries_.emplace_back(*e);
    if (!value.empty()) entries_.push_back(prefix + value);
    // Pointers are taken only once entries_ is complete: growing the vector moves the strings, and
    // a short string keeps its characters inside the object, so earlier pointers would dangle.
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

void restoreDefaultSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP) sigaction(number, &byDefault, nullptr);
    // Unblocking comes after the handlers are reset, so a signal already pending meets the default
    // action and not a handler of the test.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& extraEnvironment, double timeoutSeconds) {
    int inPipe[2], outPipe[2], errPipe[2];
    // The child keeps only the copies dup2 makes, which drop the close-on-exec flag. If it
    // inherited the write end of its own input, it would never see the end of that input.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Applied after the copy, so an extra entry replaces a variable of the same name.
    for (const auto& [k, v] : extraEnvironment)
        env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    setForegroundJob(attr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent gives up the child's ends: while it held a write end of an output pipe, read
    // would never return 0 there and the loop would run to the deadline.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error(std::string("spawn failed: ") + strerror(rc));
    }

    ProcessResult result;
    size_t written = 0;
    int inFd = inPipe[1];
    // Input larger than the pipe can take is written in parts between reads; a blocking write
    // could wait for a child that is itself stuck on full output.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int outFd = outPipe[0], errFd = errPipe[0];
    while (outFd >= 0 || errFd >= 0) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            // A child killed here reports 128 + 9 = 137 below, and output read so far stays in the
            // result.
            kill(-pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // After EINTR the loop goes on: each revents was initialised to 0, so no descriptor is
        // touched in that round.
        if (poll(fds, n, static_cast<int>(std::min<int64_t>(remaining.count(), 200))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Closing after the last byte gives the child its end of input, which a program
                // such as cat waits for.
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == outFd ? result.out : result.err;
            if (r > 0) {
                sink.append(buffer, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

} // namespace runyard::test
