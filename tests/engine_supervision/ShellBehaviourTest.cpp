// Runs behave as in a terminal with each shell a user may have as login shell: no line that a shell
// prints only for want of a terminal, the user's interactive start-up still loaded, and Ctrl+C, Stop,
// Force Stop and Restart end the whole command (nothing after the interrupted step, nothing of the
// run's session left), over every common command shape.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "shared/platform/RunSession.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

using Lines = std::vector<std::string>;
using Kind = ProcessStatus::Kind;

const char* const shells[] = {"/bin/bash", "/bin/sh", "/usr/bin/zsh", "/usr/bin/fish"};

struct Shape {
    const char* name;
    const char* posix;
    const char* fish; // where fish's syntax differs
};

// Each prints "go" first and "after" only if the rest of the command ran past the ended step.
const Shape shapes[] = {
    {"Simple", "echo go; exec sleep 100", nullptr},
    {"List", "echo go; sleep 100; echo after", nullptr},
    {"Loop", "echo go; while true; do sleep 1; done; echo after", "echo go; while true; sleep 1; end; echo after"},
    {"Pipeline", "echo go; sleep 100 | cat; echo after", nullptr},
    {"Background", "echo go; sleep 100 & sleep 101; wait; echo after", nullptr},
};

enum class Action { interrupt, stop, forceStop, restart };
const char* actionName(Action action) {
    switch (action) {
    case Action::interrupt:
        return "CtrlC";
    case Action::stop:
        return "Stop";
    case Action::forceStop:
        return "ForceStop";
    case Action::restart:
        return "Restart";
    }
    return "";
}

// Start-up files as a user has them: Debian's ~/.bashrc returns at once unless the shell is interactive.
void writeStartupFiles(const TempEnvironment& env) {
    writeFile(env.home() / ".profile",
              "if [ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n");
    writeFile(env.home() / ".bashrc", "case $- in *i*) ;; *) return;; esac\nalias greet='echo alias-from-rc'\n");
    writeFile(env.home() / ".zshrc", "alias greet='echo alias-from-rc'\n");
    writeFile(env.configHome() / "fish" / "config.fish", "alias greet 'echo alias-from-rc'\n");
}

// The lines of the child between the header's rule and the end's rule, without the lines of the
// action taken meanwhile ("⏹ Sending ...", "🔄 Restarting ...").
Lines childLines(const RunningProcess& entry) {
    Lines lines;
    int rules = 0;
    for (const auto& line : entry.outputBuffer()) {
        if (line.text == ProcessManager::separatorLine) {
            if (++rules == 2) break;
            continue;
        }
        const bool actionLine =
            line.text.empty() || line.text.rfind("⏹ ", 0) == 0 || line.text.rfind("🔄 ", 0) == 0;
        if (rules == 1 && !actionLine) lines.push_back(line.text);
    }
    return lines;
}

// A job notice of an interactive shell ("[1] 4032"), which a terminal shows too.
bool isJobNotice(const std::string& line) {
    static const std::regex notice(R"(\[\d+\] \d+)");
    return std::regex_match(line, notice);
}

class ShellCase : public EngineTest {
  protected:
    void useShell(const std::string& shell) {
        if (!std::filesystem::exists(shell)) GTEST_SKIP() << shell << " is not installed (scripts/setup adds it)";
        env.set("SHELL", shell);
        writeStartupFiles(env);
    }
    // The command is under way: it printed "go" and a sleep of it runs.
    bool underWay(const RunningProcessPtr& entry) {
        return waitFor([&] {
            if (!entry->process || !contains(bufferTexts(*entry), "go")) return false;
            const pid_t leader = entry->process->pid();
            auto members = platform::sessionMembers(leader, entry->process->startTime());
            for (pid_t pid : members)
                if (readFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n") return true;
            return false;
        });
    }
    bool sessionIsEmpty(pid_t leader, int64_t startTime) {
        return waitFor([&] { return platform::sessionMembers(leader, startTime).empty(); }, 10000);
    }
};

std::string shellName(const ::testing::TestParamInfo<const char*>& info) {
    return std::filesystem::path(info.param).filename().string();
}

using TableCase = std::tuple<const char*, Shape, Action>;
class ShellTable : public ShellCase, public ::testing::WithParamInterface<TableCase> {};

std::string tableCaseName(const ::testing::TestParamInfo<TableCase>& info) {
    const auto& [shell, shape, action] = info.param;
    return std::filesystem::path(shell).filename().string() + shape.name + actionName(action);
}

TEST_P(ShellTable, EndsTheWholeCommandQuietly) {
    const auto& [shell, shape, action] = GetParam();
    useShell(shell);
    const bool fish = std::string(shell).ends_with("fish");
    auto entry = manager->runAdHoc(fish && shape.fish ? shape.fish : shape.posix, workDir);
    ASSERT_TRUE(underWay(entry)) << ::testing::PrintToString(bufferTexts(*entry));
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();

    switch (action) {
    case Action::interrupt:
        manager->sendInterrupt(entry);
        break;
    case Action::stop:
        manager->stop(entry);
        break;
    case Action::forceStop:
        manager->forceStop(entry);
        break;
    case Action::restart:
        manager->restartRunning(entry);
        break;
    }
    // Nothing escalates in the app: without the whole command ending, these never come.
    const std::string expectedEnd = action == Action::interrupt   ? "  (Terminated by Ctrl+C (SIGINT))"
                                    : action == Action::forceStop ? "✓ Process stopped (exit code 9)"
                                                                  : "✓ Process stopped (exit code 15)";
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), expectedEnd); }, 15000))
        << ::testing::PrintToString(bufferTexts(*entry));
    EXPECT_TRUE(sessionIsEmpty(leader, startTime));

    for (const std::string& line : childLines(*entry)) {
        EXPECT_NE(line, "after");
        if (line != "go" && !isJobNotice(line)) ADD_FAILURE() << "unexpected line: " << line;
    }
    if (action == Action::restart) {
        ASSERT_TRUE(waitFor([&] { return entry->process && entry->process->pid() != leader; }));
        ASSERT_TRUE(underWay(entry));
        const pid_t second = entry->process->pid();
        const int64_t secondStart = entry->process->startTime();
        manager->forceStop(entry);
        ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
        EXPECT_TRUE(sessionIsEmpty(second, secondStart));
    } else {
        EXPECT_FALSE(entry->status().isActive());
    }
}

INSTANTIATE_TEST_SUITE_P(, ShellTable,
                         ::testing::Combine(::testing::ValuesIn(shells), ::testing::ValuesIn(shapes),
                                            ::testing::Values(Action::interrupt, Action::stop,
                                                              Action::forceStop, Action::restart)),
                         tableCaseName);

// A signal that lands while the shell forks the next job still reaches that job: a loop that starts
// background sleeps as fast as it can is interrupted or stopped mid-way, over and over, and every time
// the whole command ends without Force Stop.
class ShellForkRace : public ShellCase, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShellForkRace, ASignalWhileTheShellForksReachesEveryJob) {
    useShell(GetParam());
    const bool fish = std::string(GetParam()).ends_with("fish");
    const std::string loop = fish ? "; echo go; for i in (seq 300); sleep 100 &; end; wait; echo after"
                                  : "; echo go; i=0; while [ $i -lt 300 ]; do sleep 100 & i=$((i+1)); done; wait; "
                                    "echo after";
    for (int attempt = 0; attempt < 12; ++attempt) {
        const bool interrupt = attempt % 2 == 0;
        // A new entry each time (an ad-hoc run of the same text would reuse the last one).
        auto entry = manager->runAdHoc("true " + std::to_string(attempt) + loop, workDir);
        ASSERT_TRUE(underWay(entry)) << "attempt " << attempt;
        const pid_t leader = entry->process->pid();
        const int64_t startTime = entry->process->startTime();
        if (interrupt)
            manager->sendInterrupt(entry);
        else
            manager->stop(entry);
        const std::string expectedEnd =
            interrupt ? "  (Terminated by Ctrl+C (SIGINT))" : "✓ Process stopped (exit code 15)";
        if (!waitFor([&] { return contains(bufferTexts(*entry), expectedEnd); }, 15000)) {
            const auto left = platform::sessionMembers(leader, startTime).size();
            manager->forceStop(entry);
            FAIL() << "attempt " << attempt << ": " << left << " processes of the run were left";
        }
        EXPECT_TRUE(sessionIsEmpty(leader, startTime)) << "attempt " << attempt;
        EXPECT_FALSE(contains(childLines(*entry), "after")) << "attempt " << attempt;
    }
}

INSTANTIATE_TEST_SUITE_P(, ShellForkRace, ::testing::ValuesIn(shells), shellName);

class ShellStartup : public ShellCase, public ::testing::WithParamInterface<const char*> {};

// The interactive login start-up still runs (an alias of ~/.bashrc, ~/.zshrc or fish's config), and
// the output is exactly the command's: no job-control warning, no "logout".
TEST_P(ShellStartup, LoadsTheUsersStartupAndPrintsNothingOfItsOwn) {
    const std::string shell = GetParam();
    useShell(shell);
    const bool hasRcAlias = !shell.ends_with("/sh");
    auto entry = manager->runAdHoc(hasRcAlias ? "greet; echo out; echo err >&2" : "echo out; echo err >&2",
                                   workDir);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    const Lines expected = hasRcAlias ? Lines{"alias-from-rc", "out", "err"} : Lines{"out", "err"};
    Lines lines = childLines(*entry);
    std::sort(lines.begin() + (hasRcAlias ? 1 : 0), lines.end(), std::greater<>()); // out/err order may vary
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(contains(bufferTexts(*entry), "✓ Process exited cleanly (exit code 0)"));
}

// A program asking whether its standard output is a terminal still sees a pipe.
TEST_P(ShellStartup, StandardOutputStaysAPipe) {
    useShell(GetParam());
    const bool fish = std::string(GetParam()).ends_with("fish");
    auto entry = manager->runAdHoc(fish ? "if isatty stdout; echo tty; else; echo pipe; end"
                                        : "if [ -t 1 ]; then echo tty; else echo pipe; fi",
                                   workDir);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_EQ(childLines(*entry), Lines{"pipe"});
}

INSTANTIATE_TEST_SUITE_P(, ShellStartup, ::testing::ValuesIn(shells), shellName);

} // namespace
} // namespace runyard::test
