#include "shared/platform/RunSession.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "shared/platform/ProcessInfo.h"

using namespace runyard::platform;

namespace {

// A session led by a process that ignores SIGINT, as a shell does while it waits for a job, and runs
// `sleep 3600 | cat` as a job of its own process group. The leader writes cat's wait status to `report`
// once both have ended.
pid_t startPipelineSession(int report) {
    const pid_t leader = fork();
    if (leader != 0) return leader;
    setsid();
    signal(SIGINT, SIG_IGN);
    int pipe[2];
    if (::pipe(pipe) != 0) _exit(1);
    const pid_t writer = fork();
    if (writer == 0) {
        signal(SIGINT, SIG_DFL);
        setpgid(0, 0);
        dup2(pipe[1], STDOUT_FILENO);
        close(pipe[0]);
        close(pipe[1]);
        execl("/bin/sleep", "sleep", "3600", nullptr);
        _exit(127);
    }
    setpgid(writer, writer);
    const pid_t reader = fork();
    if (reader == 0) {
        signal(SIGINT, SIG_DFL);
        setpgid(0, writer);
        dup2(pipe[0], STDIN_FILENO);
        close(pipe[0]);
        close(pipe[1]);
        execl("/bin/cat", "cat", nullptr);
        _exit(127);
    }
    setpgid(reader, writer);
    close(pipe[0]);
    close(pipe[1]);
    int status = 0;
    waitpid(writer, nullptr, 0);
    waitpid(reader, &status, 0);
    (void)!write(report, &status, sizeof status);
    _exit(0);
}

} // namespace

// A terminal's Ctrl-C reaches the whole pipeline at once. Signalled one process after another, cat would
// read the end of its input once sleep had gone and exit 0 before its own signal came, and the command
// would be reported as having ended by itself.
TEST(RunSession, AnInterruptEndsEveryProcessOfAPipelineByTheSignal) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t leader = startPipelineSession(report[1]);
        close(report[1]);
        const auto start = processStartTime(leader);
        ASSERT_TRUE(start.has_value());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto members = sessionMembers(leader, *start, leader);
            int started = 0;
            for (pid_t member : members) {
                const std::string program = programOf(member);
                if (program.ends_with("/sleep") || program.ends_with("/cat")) ++started;
            }
            if (started == 2) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pipeline did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

        EXPECT_TRUE(signalRun(leader, *start, SIGINT).sent);

        int status = -1;
        ASSERT_EQ(read(report[0], &status, sizeof status), ssize_t(sizeof status));
        close(report[0]);
        waitpid(leader, nullptr, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "attempt " << attempt << ": cat exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGINT);
    }
}

TEST(RunSession, TellsACommandLineThatSetsTrapsOfItsOwn) {
    // What each recogniser says of a command text: it sets traps of its own, one for SIGINT, one for
    // the shell's exit.
    struct Case {
        const char* text;
        bool setsTraps, trapsInterrupt, trapsExit;
    };
    const Case cases[] = {
        {"trap 'echo bye' INT TERM; sleep 100", true, true, false},
        {"trap 'echo bye; exit 0' INT TERM; sleep 100", true, true, false},
        {"trap \"echo bye\" SIGINT; sleep 100", true, true, false},
        {"trap 'echo bye' 2; sleep 100", true, true, false},
        {"trap 'echo bye' INT TERM; echo EXIT", true, true, false},
        {"trap 'echo bye' TERM EXIT; sleep 100", true, false, true},
        {"trap 'echo bye' EXIT; echo INT", true, false, true},
        {"trap 'echo bye; touch marker' EXIT; sleep 100", true, false, true},
        {"trap \"docker compose down\" INT TERM 0; docker compose up", true, true, true},
        {"sleep 1; trap - EXIT", true, false, true},
        {"trap - EXITING; sleep 1", true, false, false},
        {"TRAPINT() { echo bye; return 130 }; sleep 100", true, true, false},
        {"TRAPINT() { return 130 }; sleep 100", true, true, false},
        {"zshexit() { echo bye }; sleep 100", true, false, true},
        {"function bye --on-signal INT; echo bye; end; sleep 100", true, true, false},
        {"function bye --on-signal INT; echo bye; end", true, true, false},
        {"function bye -s SIGINT; echo bye; end", true, true, false},
        {"function bye --on-event fish_exit; echo bye; end; sleep 100", true, false, false},
        {"function bye --on-event fish_exit; echo bye; end", true, false, false},
        {"npm run dev", false, false, false},
        {"./entrapment.sh --no-trap-door", false, false, false},
        {"cat traps.txt", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandSetsTraps(c.text), c.setsTraps) << c.text;
        EXPECT_EQ(commandTrapsInterrupt(c.text), c.trapsInterrupt) << c.text;
        EXPECT_EQ(commandTrapsExit(c.text), c.trapsExit) << c.text;
    }
    struct Ignore {
        const char* text;
        bool interrupt, terminate;
    };
    const Ignore ignores[] = {
        {"trap '' INT TERM; sleep 100", true, true},
        {"trap \"\" SIGTERM; sleep 100", false, true},
        {"trap '' 2 15; sleep 100", true, true},
        {"trap 'echo bye' INT TERM; sleep 100", false, false},
        {"trap '' INT; echo TERM", true, false},
        {"trap '' TERMINAL INTERVAL; sleep 1", false, false},
    };
    for (const auto& [text, interrupt, terminate] : ignores) {
        EXPECT_EQ(commandIgnores(text, SIGINT), interrupt) << text;
        EXPECT_EQ(commandIgnores(text, SIGTERM), terminate) << text;
    }
}

namespace {

// `<shell> -i -c <text>` leading a session of its own, with default signals, started as a run is.
pid_t startShell(const char* shell, const char* text) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    execl(shell, shell, "-i", "-c", text, nullptr);
    _exit(127);
}

bool ignoresNow(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) & (1ULL << (signal - 1));
    return false;
}

} // namespace

// A command line that ignores a signal and runs no process of its own at the moment (between two steps;
// here always) goes on when the run is sent that signal: its next step would ignore it too. Only zsh
// starts its commands with SIGTERM at its default whatever the trap, so there the stop ends it. (fish's
// `trap ''` ignores nothing: its commands take both signals.)
TEST(RunSession, ACommandLineThatIgnoresASignalGoesOnBetweenItsSteps) {
    const std::pair<const char*, bool> shells[] = {{"/bin/bash", true}, {"/bin/sh", true}, {"/usr/bin/zsh", false}};
    for (const auto& [shell, outlivesTerminate] : shells) {
        if (::access(shell, X_OK) != 0) {
            std::cout << shell << " is not installed (scripts/setup adds it): skipped\n";
            continue;
        }
        const pid_t leader = startShell(shell, "trap '' INT TERM; while :; do :; done");
        const auto start = processStartTime(leader);
        ASSERT_TRUE(start.has_value());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The shell's own trap, not what the fork inherited from this test before it became the shell (a
        // test started in the background ignores SIGINT).
        const std::string program = std::filesystem::canonical(shell).string();
        const auto trapSet = [&] { return programOf(leader) == program && ignoresNow(leader, SIGINT); };
        while (!trapSet() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(trapSet()) << shell << " did not set its trap";

        // Let go at once (never left frozen), and still there.
        EXPECT_FALSE(signalRun(leader, *start, SIGINT).leaderFrozen) << shell;
        int status = 0;
        EXPECT_EQ(waitpid(leader, &status, WNOHANG), 0) << shell << " ended on the interrupt";
        EXPECT_EQ(signalRun(leader, *start, SIGTERM).leaderFrozen, !outlivesTerminate) << shell;
        pid_t ended = waitpid(leader, &status, WNOHANG);
        while (!outlivesTerminate && ended == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ended = waitpid(leader, &status, WNOHANG);
        }
        EXPECT_EQ(ended == 0, outlivesTerminate) << shell;

        if (ended == 0) {
            signalRun(leader, *start, SIGKILL);
            EXPECT_EQ(waitpid(leader, &status, 0), leader);
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << shell << ": " << status;
    }
}

TEST(RunSession, TheTerminalShowsWhatIsWrittenToItAndEndsEveryReadAtOnce) {
    auto terminal = ControllingTerminal::open();
    ASSERT_TRUE(terminal);
    const int reader = terminal->readerDescriptor();
    ASSERT_GE(reader, 3);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int tty = ::open(terminal->path(), O_RDWR);
        if (tty < 0) _exit(2);
        char byte = 0;
        // Nobody types: the read ends at once, with nothing.
        const ssize_t got = ::read(tty, &byte, 1);
        const char line[] = "line\n";
        [[maybe_unused]] const ssize_t written = ::write(tty, line, sizeof line - 1);
        _exit(got == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char buffer[64];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    // Written as it was, with no carriage return added.
    EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(n, 0))), "line\n");
    terminal->releaseHold();
    // Nothing of the run has it open any more: the reader comes to the end.
    EXPECT_LT(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
}


// Another program stops the run and leaves the frozen login shell to its supervisor, which reads how
// the command ended from the shell's ended children. A stop that comes while the shell still reads its
// profile interrupts no step of the command: the profile's command substitution ending with success on
// the interrupt is not the command's status (the run then counts as interrupted). A step the stop ended
// still gives its own.
TEST(RunSession, AStopReadsTheStatusOfTheStepItEndedNotOfTheProfilesChildren) {
    const std::string shell = "/bin/dash";
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << shell;
    struct Case {
        const char* name;
        const char* profile;
        const char* command;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"a substitution of the profile",
         "x=$(trap 'exit 0' INT; : > \"$HOME/ready\"; while :; do :; done)\n", "exec sleep 3600", std::nullopt},
        {"a step of the command", "", "/bin/dash \"$HOME/step\"; echo after", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char home[] = "/tmp/runsession-home-XXXXXX";
        ASSERT_TRUE(::mkdtemp(home));
        std::ofstream(std::string(home) + "/.profile") << c.profile;
        std::ofstream(std::string(home) + "/step") << "trap 'exit 3' INT; : > \"$HOME/ready\"; while :; do :; done\n";
        auto terminal = ControllingTerminal::open();
        ASSERT_TRUE(terminal);
        const pid_t leader = fork();
        if (leader == 0) {
            setsid();
            ControllingTerminal::attachInChild(terminal->path());
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(null, fd);
            for (int s : {SIGINT, SIGTERM, SIGCHLD, SIGQUIT})
                signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setenv("HOME", home, 1);
            unsetenv("ENV");
            execl(shell.c_str(), shell.c_str(), "-l", "-i", "-c", c.command, nullptr);
            _exit(127);
        }
        const auto start = processStartTime(leader);
        ASSERT_TRUE(start.has_value());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            // The profile's substitution, or the command's step, has come to its loop.
            const bool ready = ::access((std::string(home) + "/ready").c_str(), F_OK) == 0;
            if (ready) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the shell did not come to its step";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

        const RunSignalResult result = signalRun(leader, *start, SIGINT, shell, FrozenLeader::leaveToSupervisor);
        EXPECT_TRUE(result.leaderFrozen);
        std::optional<int> status;
        LeaderRelease release = LeaderRelease::waiting;
        while ((release = releaseFrozenLeader(leader, *start, 0, FrozenLeader::endHere, &status)) ==
                   LeaderRelease::waiting &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(release, LeaderRelease::ended);
        EXPECT_EQ(status, c.status);
        if (release == LeaderRelease::waiting) {
            for (pid_t member : sessionMembers(leader, *start, leader))
                ::kill(member, SIGKILL);
            ::kill(leader, SIGKILL);
        }
        waitpid(leader, nullptr, 0);
        std::filesystem::remove_all(home);
    }
}

// A shell blocks its signals for a moment now and then (around a fork, while it sets a job up). An
// interrupt sent then waits for it, and its trap still runs: the shell must not be frozen and ended as
// one that would not take the interrupt. Stood in for by python3 started as an interactive shell, its
// interrupt trapped and blocked until the test lets it go on.
TEST(RunSession, AShellThatBlocksTheInterruptForAMomentStillRunsItsTrap) {
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is not installed (scripts/setup adds it)";
    const char* text = "# trap cleanup INT\n"
                       "import os, signal\n"
                       "def cleanup(*_):\n"
                       "    os.write(1, b'cleanup-ran\\n'); os._exit(3)\n"
                       "signal.signal(signal.SIGINT, cleanup)\n"
                       "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})\n"
                       "os.write(1, b'ready\\n'); os.read(0, 1)\n"
                       "signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})\n"
                       "while True: signal.pause()\n";
    int input[2], output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t leader = fork();
    if (leader == 0) {
        setsid();
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        for (int s : {SIGINT, SIGTERM, SIGCHLD})
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(python.c_str(), "python3", "-i", "-c", text, nullptr);
        _exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    std::string printed;
    char buffer[256];
    while (printed.find("ready\n") == std::string::npos) {
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n <= 0) break;
        printed.append(buffer, size_t(n));
    }
    ASSERT_NE(printed.find("ready\n"), std::string::npos) << printed;
    const auto start = processStartTime(leader);
    ASSERT_TRUE(start.has_value());

    const RunSignalResult result = signalRun(leader, *start, SIGINT, python);
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.leaderFrozen);
    ASSERT_EQ(::write(input[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    ::close(input[1]);
    ::close(output[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "wait status " << status << ":\n" << printed;
    EXPECT_NE(printed.find("cleanup-ran"), std::string::npos) << printed;
}

// A loop's step that runs out by itself in the moment a stop freezes its shell did not end on the stop:
// its exit 0 is not how the command ended. A step that handles the signal may have answered it with the
// code it chose (a script's trap), and that is the command's status.
TEST(RunSession, AStepThatRanOutByItselfDoesNotGiveAStopItsStatus) {
    struct Case {
        const char* name;
        const char* step;
        std::optional<int> status;
    };
    for (const Case& c : {Case{"no handler", "exec /bin/true", std::nullopt},
                          Case{"a TERM handler", "trap : TERM; exit 0", 0}}) {
        SCOPED_TRACE(c.name);
        const pid_t leader = fork();
        if (leader == 0) {
            setsid();
            for (int s : {SIGINT, SIGTERM, SIGCHLD})
                signal(s, SIG_DFL);
            const pid_t step = fork();
            if (step == 0) {
                execl("/bin/sh", "sh", "-c", c.step, nullptr);
                _exit(127);
            }
            // Frozen with its step ended and not reaped, as a stop finds a shell between two steps.
            siginfo_t ended;
            waitid(P_PID, step, &ended, WEXITED | WNOWAIT);
            raise(SIGSTOP);
            _exit(0);
        }
        const auto start = processStartTime(leader);
        ASSERT_TRUE(start.has_value());
        int stopped = 0;
        ASSERT_EQ(waitpid(leader, &stopped, WUNTRACED), leader);
        ASSERT_TRUE(WIFSTOPPED(stopped));
        std::optional<int> status = 99;
        EXPECT_TRUE(frozenLeaderIsAlone(leader, *start, &status));
        EXPECT_EQ(status, c.status);
        ::kill(leader, SIGKILL);
        waitpid(leader, nullptr, 0);
    }
}
