// posix_spawn's set-up: a child started in a new session keeps none of the parent's signal state.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "shared/platform/SpawnSetup.h"

extern char** environ;

using runyard::platform::SpawnSetup;

namespace {

// What the child at `argv` writes on its standard output, after it has ended.
std::string outputOf(SpawnSetup& spawn, char* const argv[], pid_t& pid) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, fds[1], STDOUT_FILENO);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attributes, argv, environ), 0);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// A signal set of /proc/<pid>/status ("SigIgn", "SigBlk"): bit n - 1 stands for signal n.
uint64_t signalSet(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    ADD_FAILURE() << "no " << name;
    return ~uint64_t(0);
}

} // namespace

TEST(SpawnSetup, ANewSessionStartsWithEverySignalAtItsDefaultAndNoneBlocked) {
    // The parent ignores SIGINT and SIGTERM and blocks SIGUSR1, as a supervisor or a program started
    // in the background by a shell may.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGTERM, &ignore, &oldTerm);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);

    SpawnSetup spawn;
    spawn.startNewSession();
    char cat[] = "/bin/cat", status[] = "/proc/self/status", stat[] = "/proc/self/stat";
    char* const argv[] = {cat, status, stat, nullptr};
    pid_t pid = 0;
    const std::string text = outputOf(spawn, argv, pid);

    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    // None ignored, the C library's two reserved real-time signals (32 and 33) included.
    EXPECT_EQ(signalSet(text, "SigIgn"), 0u);
    EXPECT_EQ(signalSet(text, "SigBlk"), 0u);
    // /proc/self/stat: "pid (comm) state ppid pgrp session ..."; the child leads its own session.
    const size_t afterName = text.rfind(") ");
    ASSERT_NE(afterName, std::string::npos);
    std::istringstream fields(text.substr(afterName + 2));
    std::string state;
    long parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_EQ(session, long(pid));
    EXPECT_EQ(group, long(pid));
    EXPECT_NE(session, long(getsid(0)));
}
