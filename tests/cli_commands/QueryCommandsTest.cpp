// status, stop, wait and logs against runs that are known, unknown, ended, or that cannot be stopped.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeDirectory.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/cli_supervision/CliProcessSupport.h"

// Runs the tool as a separate process and checks the exit codes, messages and JSON that scripts
// depend on: 204 for known but idle, 44 for unknown, 124 for a time-out and 205 for a run that
// ended before it was ready. States that are hard to reach by timing are written straight into the
// runtime registry that the tool also reads, such as a moved exit time or an instance that cannot
// be stopped. Other tests start real short or sleeping runs and query them while they live or
// after they end.
extern char** environ;

namespace runyard::test {
namespace {

using nlohmann::json;

// One saved command that has not run is put to each query. "web" is its slug and is known, while
// its display name "Web" is not accepted in its place.
TEST_F(CliTest, UnknownKnownAndEmptyAnswers) {
    newCommand({"--name", "Web", "--command", "sleep 1"});

    auto notRunning = cli({"status", "web"});
    EXPECT_EQ(notRunning.exitCode, 204);
    EXPECT_EQ(notRunning.out, "● Web — not running (exit 204)\n");
    auto notRunningJson = json::parse(cli({"status", "web", "--json"}).out);
    EXPECT_EQ(notRunningJson["state"], "stopped");
    EXPECT_TRUE(notRunningJson["instances"].empty());

    auto unknown = cli({"status", "Web"}); // slugs match exactly
    EXPECT_EQ(unknown.exitCode, 44);
    EXPECT_NE(unknown.err.find("Error: 404 — command 'Web' not found."), std::string::npos);
    // Under --json the not-found answer is a record on standard output, so a caller can parse it
    // as it would a success.
    auto unknownJson = json::parse(cli({"status", "nosuch", "--json"}).out);
    EXPECT_EQ(unknownJson, json::parse(R"({"slug":"nosuch","state":"not_found","httpStatus":404})"));

    auto nothing = cli({"status"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "No commands are currently running.\n");
    EXPECT_EQ(json::parse(cli({"status", "--json"}).out), json::array());

    auto known = cli({"stop", "web"});
    EXPECT_EQ(known.exitCode, 204);
    EXPECT_EQ(known.out, "web is known but not running.\n");
    EXPECT_EQ(json::parse(cli({"stop", "web", "--json"}).out)["exitCode"], 204);
    auto missing = cli({"stop"});
    EXPECT_EQ(missing.exitCode, 44);
    EXPECT_EQ(missing.err, "Error: specify a command slug or use --all.\n");
    // With neither a slug nor --all there is still a JSON record, and its slug is empty.
    EXPECT_EQ(json::parse(cli({"stop", "--json"}).out)["slug"], "");
    EXPECT_EQ(cli({"stop", "nosuch"}).exitCode, 44);
    // Having nothing to stop is a success for --all, while a single named command that is idle
    // gives 204.
    auto none = cli({"stop", "--all"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "0 processes stopped.\n");
    // --all takes precedence over the slug given beside it, so the record names none.
    EXPECT_FALSE(json::parse(cli({"stop", "--all", "web", "--json"}).out).contains("slug"));

    auto logsKnown = cli({"logs", "web"});
    // A saved command without output gives 204. Only a name with neither a command nor output
    // gives 44.
    EXPECT_EQ(logsKnown.exitCode, 204);
    EXPECT_NE(logsKnown.err.find("Error: 204 — no output captured for 'web'."), std::string::npos);
    auto logsUnknown = cli({"logs", "nosuch", "--json"});
    EXPECT_EQ(logsUnknown.exitCode, 44);
    EXPECT_NE(logsUnknown.err.find("404 — no command or captured output for 'nosuch'."), std::string::npos);
}

// wait passes on the exit code of the run it saw end, so its own codes 44, 124 and 205 stand for
// the cases without a plain exit.
TEST_F(CliTest, WaitOutcomes) {
    // Idle is saved but not started, so a wait without a condition runs out of time, while --for
    // stopped is met at once.
    newCommand({"--name", "Idle", "--command", "true"});
    auto timeout = cli({"wait", "idle", "--timeout", "0.5", "--json"});
    EXPECT_EQ(timeout.exitCode, 124);
    json record = json::parse(timeout.out);
    EXPECT_EQ(record["state"], "timeout");
    EXPECT_FALSE(record.contains("exitCode"));
    EXPECT_FALSE(record.contains("instances"));

    auto stopped = cli({"wait", "idle", "--for", "stopped"});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_NE(stopped.out.find("● Idle — stopped in "), std::string::npos) << stopped.out;

    // A name that no saved command has and no run ever had is not waited for, whatever the condition.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"wait", "nosuch"},
                                                 {"wait", "nosuch", "--for", "stopped"}}) {
        auto unknown = cli(args);
        EXPECT_EQ(unknown.exitCode, 44) << args.size();
        EXPECT_EQ(unknown.err, "Error: 404 — command 'nosuch' not found. Run 'runyard list' to see available "
                               "commands.\n");
    }
    auto unknownJson = cli({"wait", "nosuch", "--json"});
    EXPECT_EQ(unknownJson.exitCode, 44);
    EXPECT_EQ(json::parse(unknownJson.out), json::parse(R"({"slug":"nosuch","state":"not_found","httpStatus":404})"));

    // A wait counts only exits recorded shortly before it starts. The run's own record is moved to a time
    // after the wait's start, so the check does not depend on how soon the wait follows the run.
    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    // Performs a run to its end, moves the recorded exit time and then waits for that name. The
    // status expected of the run is also the one the registry must hold.
    auto runThenWait = [&](const std::string& command, const std::string& name, int runStatus) {
        EXPECT_EQ(cli({"run", "--command", command, "--name", name}).exitCode, runStatus);
        // The default Timestamp as the lower bound lets an exit from any time be found.
        auto recorded = registry.latestExit(name, platform::Timestamp{});
        EXPECT_TRUE(recorded.has_value()) << name;
        // ASSERT macros work only in functions that return void, so this guards the optional by
        // hand before it is read.
        if (!recorded) return ProcessResult{};
        EXPECT_EQ(recorded->exitCode, runStatus);
        recorded->exitedAt = platform::now() + std::chrono::hours(1);
        registry.saveExit(*recorded);
        return cli({"wait", name, "--timeout", "5"});
    };
    auto clean = runThenWait("exit 0", "cleanly", 0);
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_NE(clean.out.find("● cleanly — exited cleanly (code 0) in "), std::string::npos) << clean.out;
    auto seven = runThenWait("exit 7", "sevens", 7);
    EXPECT_EQ(seven.exitCode, 7);
    EXPECT_NE(seven.err.find("Error: sevens exited with code 7 after "), std::string::npos) << seven.err;

    // An exit recorded long before the wait is an earlier run's: the wait goes on until its time-out.
    auto old = registry.latestExit("sevens", platform::Timestamp{});
    ASSERT_TRUE(old.has_value());
    // One hour back is well outside what a new wait accepts, so the same record that gave 7 above
    // is now ignored.
    old->exitedAt = platform::now() - std::chrono::hours(1);
    registry.saveExit(*old);
    EXPECT_EQ(cli({"wait", "sevens", "--timeout", "0.5"}).exitCode, 124);

    // A wait for readiness is polling while the run comes and goes without opening its port.
    auto beforeReady =
        cliInBackground({"wait", "sevens", "--port", std::to_string(freePort()), "--timeout", "120"});
    // The wait is started before this run so that it can see the run come and go. Nothing listens
    // on the port from freePort, so the run's end is what finishes the wait, with 205 and not the
    // run's own 7.
    ASSERT_EQ(cli({"run", "--command", "exit 7", "--name", "sevens"}).exitCode, 7);
    EXPECT_EQ(beforeReady->wait(120), 205);
    EXPECT_NE(beforeReady->err().find("sevens exited (code 7) before becoming ready after "),
              std::string::npos);
}

TEST_F(CliTest, WaitForAPortThatNeverOpensTimesOutWhileTheRunLives) {
    // exec replaces the shell with sleep, so the run is one process and not a shell with a child.
    auto started = cli({"start", "--command", "exec sleep 3501", "--name", "closed"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // The run is alive, but with --port that is not enough: the port must open too. The same run
    // satisfies the plain wait further down.
    auto result = cli({"wait", "closed", "--port", std::to_string(freePort()), "--timeout", "2"});
    EXPECT_EQ(result.exitCode, 124);
    EXPECT_NE(result.err.find("waiting for 'closed' to be ready."), std::string::npos);
    auto running = cli({"wait", "closed"});
    EXPECT_EQ(running.exitCode, 0);
    EXPECT_NE(running.out.find("● closed — running (pid "), std::string::npos);
}

// A registry row for a process that no signal to its recorded group can reach: a child of this test,
// which stands in for the app that manages the run (holding its marker), without the token itself.
RuntimeInstance unreachableRow(pid_t pid, const std::string& slug, const std::string& token) {
    RuntimeInstance row;
    row.instanceId = platform::Uuid::random().toString();
    row.slug = slug;
    row.displayName = "Stubborn";
    row.leafPid = pid;
    row.pgid = 1; // never signalled
    row.managerPid = getpid();
    // A pid can be reused after its process ends, so the row records the start time with it.
    // Together they name one process.
    row.managerStartTvsec = platform::processStartTime(getpid()).value_or(0);
    row.source = "app";
    row.startedAt = platform::now();
    row.startTvsec = platform::processStartTime(pid).value_or(0);
    row.runToken = token;
    return row;
}

// One instance can be stopped and the other cannot. The two requested split into one stopped and
// one failed, and a single failure makes the whole command exit with 1.
TEST_F(CliTest, StopFailsWhenAnyInstanceSurvives) {
    auto started = cli({"start", "--command", "exec sleep 3601", "--name", "stubborn"});
    ASSERT_EQ(started.exitCode, 0) << started.err;

    pid_t survivor = 0;
    std::vector<char*> argv{const_cast<char*>("/bin/sleep"), const_cast<char*>("3602"), nullptr};
    // Spawned directly and not through the tool, so the survivor is a child of this test, which
    // has to end and reap it.
    ASSERT_EQ(posix_spawn(&survivor, "/bin/sleep", nullptr, nullptr, argv.data(), environ), 0);
    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    const std::string token = platform::newRunToken();
    // The marker has to be held while stop runs, because it is what makes this test look like the
    // manager of the row with the same token.
    platform::RunManagerMarker marker(token);
    registry.saveInstance(unreachableRow(survivor, "stubborn", token));

    auto result = cli({"stop", "stubborn", "--force", "--json"}, {}, {}, 120);
    // The survivor is killed and reaped before the checks, so an ASSERT that leaves the test early
    // cannot leave it running.
    kill(survivor, SIGKILL);
    waitpid(survivor, nullptr, 0);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    json record = json::parse(result.out);
    EXPECT_EQ(record["requested"], 2);
    EXPECT_EQ(record["stopped"].size(), 1u);
    ASSERT_EQ(record["failed"].size(), 1u);
    EXPECT_EQ(record["failed"][0]["pid"], survivor);
    EXPECT_FALSE(record["failed"][0].contains("signal"));
    EXPECT_EQ(record["exitCode"], 1);
}

TEST_F(CliTest, LogsFiltersAndFollow) {
    // The double backslashes keep \033 as text in the script, and the shell's printf turns it into
    // the escape character.
    std::string script = "printf '\\033[31mred\\033[0m\\n'; echo 'path /usr/bin'; echo ERROR one; echo fine";
    ASSERT_EQ(cli({"run", "--command", script, "--name", "noisy"}).exitCode, 0);

    auto piped = cli({"logs", "noisy", "--no-timestamps"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_NE(piped.out.find("\nred\n"), std::string::npos) << piped.out; // stripped when piped
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);

    // The pattern ignores case unless --match-case is given, so "^error" finds "ERROR one" here
    // and nothing in the next call.
    auto grep = cli({"logs", "noisy", "--grep", "^error", "--no-timestamps"});
    EXPECT_EQ(grep.out, "ERROR one\n");
    auto matchCase = cli({"logs", "noisy", "--grep", "^error", "--match-case", "--no-timestamps"});
    EXPECT_EQ(matchCase.out, "(no output captured for this run yet)\n");
    // The exit line is captured like output and counts towards --tail, which leaves room for only
    // one line of the script.
    auto tail = cli({"logs", "noisy", "--tail", "2", "--no-timestamps"});
    EXPECT_EQ(tail.out, "fine\n■ Exited with code 0\n");
    // A tail of 0 means no lines, not no limit.
    auto zero = cli({"logs", "noisy", "--tail", "0", "--json"});
    EXPECT_TRUE(json::parse(zero.out).empty());

    auto grepped = cli({"logs", "noisy", "--json", "--grep", "^path"});
    EXPECT_NE(grepped.out.find("\"text\" : \"path /usr/bin\""), std::string::npos) << grepped.out; // "/" unescaped
    auto parsed = json::parse(grepped.out);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["stream"], "out");

    // A start time in the future filters out every line, and that reads the same as a run without
    // output.
    auto future = cli({"logs", "noisy", "--since", "2999-01-01T00:00:00Z"});
    EXPECT_EQ(future.out, "(no output captured for this run yet)\n");

    // Following an ended run prints its lines and the footer with its exit code.
    auto follow = cli({"logs", "noisy", "-f", "--tail", "1", "--no-timestamps"}, {}, {}, 30);
    EXPECT_EQ(follow.exitCode, 0);
    EXPECT_EQ(follow.out, "■ Exited with code 0\n— process exited (code 0) —\n");
    // Each line is one JSON object and no footer is added, so a tail of two gives exactly two line
    // breaks.
    auto ndjson = cli({"logs", "noisy", "-f", "--json", "--tail", "2"}, {}, {}, 30);
    EXPECT_EQ(std::count(ndjson.out.begin(), ndjson.out.end(), '\n'), 2);

    // The name is known and has output, but only one run, so a run number past the end is a
    // not-found answer with the count in it.
    auto beyond = cli({"logs", "noisy", "--run", "3"});
    EXPECT_EQ(beyond.exitCode, 44);
    EXPECT_NE(beyond.err.find("404 — only 1 run(s) retained for 'noisy'."), std::string::npos);
}

TEST_F(CliTest, FollowStreamsALiveRunUntilItEnds) {
    // Five ticks with 0.3 seconds after each last about 1.5 seconds. --settle 0 keeps start from
    // using up that time, so that following can begin while the run is alive.
    auto started = cli({"start", "--command", "for i in 1 2 3 4 5; do echo tick $i; sleep 0.3; done",
                        "--name", "ticker", "--settle", "0"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    auto follow = cli({"logs", "ticker", "--follow", "--no-timestamps", "--grep", "tick"}, {}, {}, 60);
    EXPECT_EQ(follow.exitCode, 0);
    EXPECT_NE(follow.out.find("tick 5\n"), std::string::npos) << follow.out;
    // The footer appears although it does not match "tick": --grep filters the run's lines, not
    // the closing note.
    EXPECT_NE(follow.out.find("— process exited (code 0) —"), std::string::npos);
}

TEST_F(CliTest, RetainedRunsFollowTheSetting) {
    // Written before the first run, so the limit of two is in force for all three.
    writeFile(env.configHome() / "com.zorvane.Runyard.json", R"({"outputRetainedRuns": 2})");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cli({"run", "--command", "echo run " + std::to_string(i), "--name", "kept"}).exitCode, 0);
    auto runs = json::parse(cli({"logs", "kept", "--runs", "--json"}).out);
    ASSERT_EQ(runs.size(), 2u);
    // Numbering starts at 1 with the newest. The runs print "run 0", "run 1" and "run 2", and the
    // oldest is dropped, so number 1 is "run 2" and number 2 is "run 1".
    EXPECT_EQ(runs[0]["run"], 1);
    // The pattern also removes the exit line, so only the script's own output is compared.
    auto second = cli({"logs", "kept", "--run", "2", "--no-timestamps", "--grep", "^run"});
    EXPECT_EQ(second.out, "run 1\n");
    auto table = cli({"logs", "kept", "--runs"});
    EXPECT_NE(table.out.find("RUN  STARTED           ENDED             EXIT  LINES  SOURCE"),
              std::string::npos);
}

} // namespace
} // namespace runyard::test
