// Foreground runs: capture read back with logs, exit statuses, pre-commands, working directories,
// auto-restart, and Ctrl-C reaching the whole process group.
#include <signal.h>

#include <fstream>
#include <thread>

#include "shared/runtime/OutputStore.h"
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

using nlohmann::json;

// Keeps the stored order. An empty `stream` takes the lines of every stream; otherwise "out" and
// "err" select the command's output and "sys" the tool's own lines.
std::vector<std::string> texts(const json& lines, const std::string& stream = {}) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (stream.empty() || line["stream"] == stream) out.push_back(line["text"]);
    return out;
}

// Compares whole lines, so a longer line that merely includes `text` doesn't count.
bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST_F(CliTest, ForegroundRunEchoesCapturesAndReturnsTheChildsStatus) {
    // The doubled backslashes leave the escapes to the shell's printf, which prints a, CR, LF, b.
    // The final "b" has no newline, so the run must also keep an unfinished last line.
    auto result = cli({"run", "--command", "echo hello; echo oops >&2; printf 'a\\r\\nb'; exit 3", "--dir",
                       work().string()});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.out.find("hello\na\r\nb"), std::string::npos) << result.out; // echoed unchanged
    EXPECT_NE(result.out.find("Ad-hoc — status/stop with slug: echo"), std::string::npos);
    EXPECT_NE(result.err.find("oops"), std::string::npos);

    json lines = logLines("echo");
    auto out = texts(lines, "out");
    // The echo above kept the CR, but the store splits at the line end and drops it: "a\r\nb"
    // becomes "a" and "b".
    EXPECT_EQ(out, (std::vector<std::string>{"hello", "a", "b"}));
    EXPECT_TRUE(contains(texts(lines, "err"), "oops"));
    auto sys = texts(lines, "sys");
    ASSERT_FALSE(sys.empty());
    EXPECT_EQ(sys.front(), "▶ echo");
    EXPECT_EQ(sys.back(), "■ Exited with code 3");
    // The numbers run on across out, err and sys together, so a gap would mean a lost line in
    // whichever stream.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["seq"], lines[i - 1]["seq"].get<int64_t>() + 1);

    auto runs = cli({"logs", "echo", "--runs", "--json"});
    json list = json::parse(runs.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["state"], "exited");
    EXPECT_EQ(list[0]["exitCode"], 3);
    // The run ended, so nothing is registered any more.
    EXPECT_EQ(cli({"status", "echo"}).exitCode, 44);
}

TEST_F(CliTest, AwkwardOutputIsStoredWithoutLoss) {
    // Invalid UTF-8, a NUL byte, a long line without a newline at the end.
    std::string script =
        "printf 'bad\\377x\\n'; printf 'nul\\000byte\\n'; head -c 300000 /dev/zero | tr '\\0' 'z'";
    auto result = cli({"run", "--command", script, "--name", "awkward", "--dir", work().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    json lines = logLines("awkward");
    auto out = texts(lines, "out");
    ASSERT_EQ(out.size(), 3u);
    // Octal 377 is the byte 0xFF, which can't occur in UTF-8. It comes back as U+FFFD, the three
    // bytes EF BF BD, with the text around it intact.
    EXPECT_EQ(out[0], "bad\xEF\xBF\xBDx");
    // Only the part before the NUL is compared; how the NUL itself comes back is left open.
    EXPECT_EQ(out[1].substr(0, 3), "nul");
    // The 300000 characters arrive over many reads and without a newline, yet must form one line
    // and not be cut into pieces.
    EXPECT_EQ(out[2], std::string(300000, 'z'));
}

TEST_F(CliTest, ARunAgainUnderTheSameNameKeepsOnlyTheRetainedRunsOnceItEnds) {
    // Has to be written before the first run. With a limit of 2 and three runs, the first run is
    // the one to go.
    writeFile(env.configHome() / "com.zorvane.Runyard.json", R"({"outputRetainedRuns": 2})");
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(cli({"run", "--command", "seq 1 500; echo round " + std::to_string(i), "--name", "again"})
                      .exitCode,
                  0);
    // Opened directly, since `logs` shows lines by run and so could not reveal lines whose run row
    // has been deleted.
    OutputStore store(env.dataHome() / "Runyard" / "output.sqlite", OutputStore::sharedLinesPerRunCap);
    // The limit of 100 is far above the three runs made, so a run that should have been deleted
    // would show up in the count.
    const auto runs = store.runs(std::nullopt, "again", 100);
    ASSERT_EQ(runs.size(), 2u);
    // Counts lines left without a run; 0 shows that the deletion took the old run's lines along
    // with its row.
    EXPECT_EQ(store.dbPool().read([](db::Connection& c) {
        return c.scalarInt("SELECT count(*) FROM output_lines WHERE run_id NOT IN (SELECT run_id FROM output_runs)");
    }),
              0);
    // The newest run is complete: the oldest run's delete went beside it, not into it.
    auto out = texts(logLines("again"), "out");
    // 500 lines from seq and the closing "round 3".
    ASSERT_EQ(out.size(), 501u);
    EXPECT_EQ(out.front(), "1");
    EXPECT_EQ(out.back(), "round 3");
}

TEST_F(CliTest, ABurstIsStoredWholeInTheForegroundAndInTheBackground) {
    // 150 000 lines in a fraction of a second, far faster than they can be stored: the run keeps exactly
    // the newest lines that the per-run cap allows (its own header lines counted), contiguous, in order
    // and without a drop notice, however it was started.
    std::unique_ptr<OutputStore> opened;
    for (const std::string verb : {"run", "start"}) {
        SCOPED_TRACE(verb);
        const std::string slug = "burst-" + verb;
        std::vector<std::string> args{verb, "--command", "seq 1 150000", "--name", slug};
        // With no settling time `start` may return while the burst is still being stored, which is
        // why the end of the run is polled below.
        if (verb == "start") args.insert(args.end(), {"--settle", "0"});
        auto result = cli(args, {}, {}, 120);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Opened after the first command has returned and kept for the second pass, so the first
        // run meets a data folder in which the test has opened no store.
        if (!opened)
            opened = std::make_unique<OutputStore>(env.dataHome() / "Runyard" / "output.sqlite",
                                                   OutputStore::sharedLinesPerRunCap);
        OutputStore& store = *opened;
        std::optional<OutputRun> run;
        // The lines are read only once the run has an end time. Before that, lines could still be
        // added or trimmed, and the exact counts below would not hold.
        ASSERT_TRUE(eventually([&] {
            const auto runs = store.runs(std::nullopt, slug, 1);
            if (!runs.empty() && runs[0].endedAt) run = runs[0];
            return run.has_value();
        }, 120));
        const auto lines = store.lines(run->runId);
        ASSERT_EQ(lines.size(), static_cast<size_t>(OutputStore::sharedLinesPerRunCap));
        EXPECT_EQ(lines.back().text, "■ Exited with code 0");
        // One of the N kept lines is the exit line, so N - 1 numbers remain and the first is
        // 150000 - N + 2. With N = 1000, for example, that is 149002, and 149002 to 150000 are 999
        // numbers.
        const int64_t last = 150000, first = last - static_cast<int64_t>(lines.size()) + 2;
        // Stops one short of the end, because the last line is the exit line checked above. The
        // header lines are the oldest and must have been trimmed, so what remains is plain output.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            ASSERT_EQ(lines[i].stream, "out") << lines[i].text;
            ASSERT_EQ(lines[i].text, std::to_string(first + static_cast<int64_t>(i)));
            if (i > 0) {
                ASSERT_EQ(lines[i].seq, lines[i - 1].seq + 1);
            }
        }
    }
}

TEST_F(CliTest, CaptureOffStoresNothing) {
    auto result = cli({"run", "--command", "echo quiet"}, {}, {{"RUNYARD_PERSIST_OUTPUT", "off"}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("quiet"), std::string::npos);
    // The echo to the terminal went on, but no run was recorded, so `logs` finds nothing under the
    // name.
    EXPECT_EQ(cli({"logs", "echo"}).exitCode, 44);
}

TEST_F(CliTest, PreCommandFailureStopsTheRunAndIsRecorded) {
    newCommand({"--name", "Web", "--command", "echo never", "--pre-command", "echo prep; exit 2"});
    // The exit is recorded: a wait for the command sees it.
    auto waited = cliInBackground({"wait", "web", "--timeout", "120"});
    auto result = cli({"run", "web"});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_EQ(waited->wait(120), 2) << waited->err();
    EXPECT_NE(result.out.find("▶ Running pre-command: echo prep; exit 2"), std::string::npos);
    // The newlines around the word matter: the command text "echo never" may be shown by the tool,
    // and only a line of its own would prove that the command ran.
    EXPECT_EQ(result.out.find("\nnever\n"), std::string::npos);
    // The colon directly after "Running" tells the main command's announcement from "▶ Running
    // pre-command: ", which is expected above.
    EXPECT_EQ(result.out.find("▶ Running: "), std::string::npos);
    auto sys = texts(logLines("web"), "sys");
    EXPECT_EQ(sys.back(), "■ Pre-command failed with code 2");
}

TEST_F(CliTest, WorkingDirectoryMustBeAnExistingFolder) {
    std::filesystem::path file = writeFile(work() / "plain.txt", "x");
    // Each ending starts with the closing quote of the path, so joining it to `dir` gives the
    // exact message.
    const std::pair<std::string, std::string> cases[] = {
        {(work() / "missing").string(), "' does not exist."},
        {file.string(), "' is not a directory."},
    };
    for (const auto& [dir, ending] : cases) {
        auto result = cli({"run", "--command", "echo hi", "--dir", dir});
        EXPECT_EQ(result.exitCode, 1) << dir;
        EXPECT_NE(result.out.find("Working directory '" + dir + ending), std::string::npos) << result.out;
    }
    // A tilde is expanded for the check and the child, but shown as typed.
    std::filesystem::create_directories(env.home() / "proj");
    auto result = cli({"run", "--command", "pwd", "--dir", "~/proj"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Directory:    ~/proj"), std::string::npos);
    EXPECT_NE(result.out.find((env.home() / "proj").string()), std::string::npos);
}

// A bare `run` with nothing saved is no error and gives 0, while a slug that doesn't exist gives
// 44.
TEST_F(CliTest, UnknownSlugAndEmptyCatalogue) {
    auto empty = cli({"run"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("No saved commands. Use 'runyard new' to create one."), std::string::npos);
    auto missing = cli({"run", "nosuch"});
    EXPECT_EQ(missing.exitCode, 44);
    EXPECT_NE(missing.out.find("Error: Command 'nosuch' not found."), std::string::npos);
}

TEST_F(CliTest, PickerRunsTheChosenCommandAndRefusesBadAnswers) {
    newCommand({"--name", "Alpha", "--command", "echo from-alpha"});
    newCommand({"--name", "Beta", "--command", "echo from-beta"});
    // The blanks around the number must be ignored; 2 selects Beta.
    auto chosen = cli({"run"}, " 2 \n");
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_NE(chosen.out.find("Enter number (1-2): "), std::string::npos);
    EXPECT_NE(chosen.out.find("from-beta"), std::string::npos);
    // 0 and 3 lie just outside the range 1-2. "2x" starts with a valid number, so parsing that
    // stops at the first non-digit would wrongly run Beta. A refused answer still exits with 0.
    for (const char* answer : {"0\n", "3\n", "abc\n", "2x\n"}) {
        auto bad = cli({"run"}, answer);
        EXPECT_EQ(bad.exitCode, 0);
        EXPECT_NE(bad.out.find("Error: Invalid selection."), std::string::npos) << answer;
    }
    // Input that ends without an answer must end the picker instead of leaving it waiting or
    // asking again.
    EXPECT_EQ(cli({"run"}, "").exitCode, 0);
}

TEST_F(CliTest, AutoRestartKeepsOneRunAcrossRestarts) {
    std::string counter = (work() / "count").string();
    // The file carries the count from one attempt to the next. It is missing at first, so n goes
    // from 0 to 1 and the command exits with 3; the second attempt does the same with n = 2; the
    // third reaches 3 and exits with 0. That makes two restarts, and the last attempt's status
    // becomes that of `run`.
    std::string script = "n=$(cat " + counter + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + counter +
                         "; echo attempt $n; [ $n -ge 3 ] && exit 0; exit 3";
    newCommand({"--name", "Flaky", "--command", script, "--auto-restart", "--restart-delay", "1"});
    auto result = cli({"run", "flaky"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Process crashed (exit code 3). Restarting in 1 seconds... (restart #1)"),
              std::string::npos);
    EXPECT_NE(result.out.find("(restart #2)"), std::string::npos);
    EXPECT_NE(result.out.find("▶ Restarting: "), std::string::npos);

    auto runs = json::parse(cli({"logs", "flaky", "--runs", "--json"}).out);
    ASSERT_EQ(runs.size(), 1u); // one output run spans the restarts
    auto lines = logLines("flaky");
    auto out = texts(lines, "out");
    EXPECT_EQ(out, (std::vector<std::string>{"attempt 1", "attempt 2", "attempt 3"}));
    EXPECT_TRUE(contains(texts(lines, "sys"),
                         "↻ Process crashed (exit code 3). Restarting in 1 seconds... (restart #2)"));
}

TEST_F(CliTest, InterruptReachesTheWholeGroupAndLeavesNoGrandchild) {
    // A background grandchild that ignores SIGINT, as background jobs of a non-interactive shell do.
    const std::string digits = ownDigits("317");
    // The digits 1 and 2 are appended to the shared prefix, so one search for `digits` finds both
    // sleeps. They last far longer than the test, so they can't vanish by running out.
    auto run = cliInBackground(
        {"run", "--command", "sleep " + digits + "1 & sleep " + digits + "2; wait", "--name", "sleeper"});
    // Both sleeps run and the run is registered: the Ctrl-C comes once the command is under way.
    ASSERT_TRUE(eventually([&] {
        return sleepsMarked(digits).size() == 2 && cli({"status", "sleeper"}).exitCode == 0;
    })) << run->out() << run->err();
    run->signal(SIGINT);
    // -1 would be a time-out. The exact status isn't fixed here, unlike in the next test.
    int status = run->wait(60);
    EXPECT_NE(status, -1);
    EXPECT_NE(run->out().find("Interrupted."), std::string::npos) << run->out();
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 10));
    EXPECT_EQ(cli({"status", "sleeper"}).exitCode, 44); // the row is gone
}

TEST_F(CliTest, InterruptDuringTheShellsStartUpStillEndsTheRun) {
    // The login shell is still reading its profile, which ignores SIGINT: the shell is frozen and ended
    // at once with what it started, so nothing of the command ever runs.
    const std::string digits = ownDigits("318");
    // An ignored signal stays ignored in the programs a shell starts, so neither the shell nor
    // this sleep reacts to SIGINT. The sleep keeps the shell inside its profile for the whole
    // test.
    writeFile(env.home() / ".profile", "trap '' INT\nsleep " + digits + "1\n");
    auto run = cliInBackground({"run", "--command", "sleep " + digits + "2", "--name", "late"});
    // The suffix 1 belongs to the profile's sleep, so its appearance proves that the shell is in
    // the profile and has not reached the command.
    ASSERT_TRUE(eventually([&] { return !sleepsMarked(digits + "1").empty(); }));
    run->signal(SIGINT);
    const int status = run->wait(60);
    EXPECT_NE(status, -1) << "the run did not end after a Ctrl-C";
    EXPECT_NE(run->out().find("Interrupted."), std::string::npos) << run->out();
    EXPECT_EQ(status, 130) << "ended by the escalation, not by the Ctrl-C";
    // Searched by the common prefix, which covers the profile's sleep as well as the command's.
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 10));
    EXPECT_EQ(cli({"status", "late"}).exitCode, 44);
}

TEST_F(CliTest, TerminateDuringRestartDelayEndsWithTheCrashStatus) {
    // The delay of 30 s leaves ample time for the signal to arrive while no child is running.
    newCommand({"--name", "Crashy", "--command", "exit 5", "--auto-restart", "--restart-delay", "30"});
    auto run = cliInBackground({"run", "crashy"});
    // This message announces the delay, so seeing it means that the crash has been handled and the
    // wait for the restart is due.
    ASSERT_TRUE(eventually([&] { return run->out().find("restart #1") != std::string::npos; }));
    run->signal(SIGTERM);
    // The status is the 5 of the crashed command, not 143 (128 + 15) for the SIGTERM that cut the
    // delay short.
    EXPECT_EQ(run->wait(30), 5);
    EXPECT_NE(run->out().find("Terminated."), std::string::npos);
}

} // namespace
} // namespace runyard::test
