// Background runs: start → status → wait → stop round trips, early exits, --restart, and what happens
// when the registry or the output store cannot be used.
#include <fstream>
#include <future>
#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/RuntimeDirectory.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

using nlohmann::json;

// One server runs through the whole test, and each step needs the state the step before left: a
// live run, then an answering port, then a stopped run whose output remains readable.
TEST_F(CliTest, StartStatusWaitStopRoundTripAgainstALoopbackServer) {
    int port = freePort();
    // `exec` replaces the shell with Python, so the recorded pid is the server itself and a signal
    // has no shell to pass through.
    std::string server = "exec python3 -m http.server " + std::to_string(port) + " --bind 127.0.0.1";
    auto started = cli({"start", "--command", server, "--name", "web", "--dir", work().string(), "--json"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    json start = json::parse(started.out);
    EXPECT_EQ(start["slug"], "web");
    EXPECT_EQ(start["state"], "running");
    EXPECT_GT(start["pid"].get<int>(), 0);

    auto status = cli({"status", "web", "--json"});
    EXPECT_EQ(status.exitCode, 0);
    json record = json::parse(status.out);
    EXPECT_EQ(record["state"], "running");
    ASSERT_EQ(record["instances"].size(), 1u);
    EXPECT_EQ(record["instances"][0]["pid"], start["pid"]);
    EXPECT_EQ(record["instances"][0]["source"], "cli");

    // "running" says that the process lives, not that it listens. Waiting for the port first lets
    // Python finish binding, so the HTTP wait below starts against an open port.
    auto ready = cli({"wait", "web", "--port", std::to_string(port), "--timeout", "60"});
    EXPECT_EQ(ready.exitCode, 0) << ready.err;
    EXPECT_NE(ready.out.find("● web — ready (port " + std::to_string(port) + ")"), std::string::npos)
        << ready.out;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto http = cli({"wait", "web", "--http", url, "--timeout", "30", "--json"});
    EXPECT_EQ(http.exitCode, 0) << http.err;
    EXPECT_EQ(json::parse(http.out)["state"], "ready");

    auto listing = cli({"status"});
    EXPECT_NE(listing.out.find("NAME"), std::string::npos);
    EXPECT_NE(listing.out.find("web"), std::string::npos);

    auto stopped = cli({"stop", "web", "--json"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    json stop = json::parse(stopped.out);
    EXPECT_EQ(stop["requested"], 1);
    ASSERT_EQ(stop["stopped"].size(), 1u);
    // Python's http.server ends on SIGINT, so a stop that reports a stronger signal has escalated
    // without need.
    EXPECT_EQ(stop["stopped"][0]["signal"], "SIGINT");
    EXPECT_EQ(cli({"status", "web"}).exitCode, 44);
    // A wait for "stopped" that begins after the run has gone must still succeed, not fail as an
    // unknown name.
    auto gone = cli({"wait", "web", "--for", "stopped", "--timeout", "10"});
    EXPECT_EQ(gone.exitCode, 0);
    EXPECT_NE(gone.out.find("● web — stopped"), std::string::npos);

    // The manager captured the whole run and closed it.
    auto runs = json::parse(cli({"logs", "web", "--runs", "--json"}).out);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["runId"], start["runId"]);
    // Polled, because the manager may still be closing its output run when `stop` returns; a
    // single read could find the run not yet marked as ended.
    EXPECT_TRUE(eventually([&] {
        auto again = json::parse(cli({"logs", "web", "--runs", "--json"}).out);
        return again[0]["state"] == "exited";
    }));
}

// These commands end well within the 5 s of `--settle`, so `start` has an exit to report instead
// of a live pid. It passes the command's own code on as its exit status: 0, 3 and 4 here.
TEST_F(CliTest, StartReportsEarlyExits) {
    auto clean = cli({"start", "--command", "echo done", "--name", "quick", "--settle", "5"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_NE(clean.out.find("quick ran and exited cleanly (code 0)."), std::string::npos) << clean.out;

    auto failing =
        cli({"start", "--command", "echo about to fail; exit 3", "--name", "broken", "--settle", "5"});
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_NE(failing.err.find("Error: broken exited with code 3 before it finished starting."),
              std::string::npos)
        << failing.err;
    EXPECT_NE(failing.err.find("  about to fail"), std::string::npos); // the tail of its output
    EXPECT_NE(failing.err.find("Full output:  runyard logs broken"), std::string::npos);

    // The name "broken" is used again without `--restart`: a run that has ended does not block the
    // next start. With `--json` the record goes to standard output although the exit status is
    // non-zero.
    auto asJson = cli({"start", "--command", "exit 4", "--name", "broken", "--settle", "5", "--json"});
    EXPECT_EQ(asJson.exitCode, 4);
    auto record = json::parse(asJson.out);
    EXPECT_EQ(record["state"], "exited");
    EXPECT_EQ(record["exitCode"], 4);
    // The process has ended, so the record must not offer a pid that the system could have given
    // to another process.
    EXPECT_FALSE(record.contains("pid"));
}

TEST_F(CliTest, SecondStartIsRefusedAndRestartReplacesWithoutAutoRestartComingBack) {
    // Auto-restart with a delay of 1 s is what gives the test its force: a supervisor that missed
    // the stop request would bring the command back, and a second instance would show up below.
    newCommand(
        {"--name", "Worker", "--command", "exec sleep 3401", "--auto-restart", "--restart-delay", "1"});
    auto first = cli({"start", "worker", "--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The supervisor is the parent of the command it started.
    const pid_t firstChild = json::parse(first.out)["pid"].get<pid_t>();
    // Read while the first child lives, since its parent can't be looked up after the restart. The
    // value stays 0 when the child isn't in the table, and 1 would mean that it has lost its
    // supervisor, so the check for more than 1 covers both.
    pid_t firstSupervisor = 0;
    for (const auto& process : platform::processTable())
        if (process.pid == firstChild) firstSupervisor = process.parent;
    ASSERT_GT(firstSupervisor, 1);
    auto refused = cli({"start", "worker"});
    EXPECT_EQ(refused.exitCode, 47);
    EXPECT_NE(refused.err.find("worker is already running (pid "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Use --restart to stop it first"), std::string::npos);

    auto second = cli({"start", "worker", "--restart", "--json"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(json::parse(first.out)["runId"], json::parse(second.out)["runId"]);
    // The old supervisor saw the stop request and ended without bringing its command back.
    ASSERT_TRUE(eventually([&] { return !platform::processExists(firstSupervisor); }));
    // Counted only after the old supervisor has gone. Counted earlier, a command it brought back
    // late would escape the check.
    auto status = json::parse(cli({"status", "worker", "--json"}).out);
    EXPECT_EQ(status["instances"].size(), 1u) << status.dump();

    // The same slug may hold two live runs when asked for: this start adds a row beside the
    // restarted one and replaces nothing.
    auto multiple = cli({"start", "worker", "--allow-multiple"});
    EXPECT_EQ(multiple.exitCode, 0);
    EXPECT_EQ(json::parse(cli({"status", "worker", "--json"}).out)["instances"].size(), 2u);
}

TEST_F(CliTest, StopMarksTheRunSoItsSupervisorDoesNotRestart) {
    const std::string digits = ownDigits("3402");
    // With a delay of 0 a supervisor that overlooked the stop would start the command again at
    // once, and the wait for `run` below would time out with -1 instead of giving 130.
    newCommand({"--name", "Looper", "--command", "exec sleep " + digits, "--auto-restart", "--restart-delay",
                "0"});
    auto foreground = cliInBackground({"run", "looper"});
    // The stop comes once the command runs: the row is there as soon as the login shell starts, and a
    // stop while the shell still reads its profile would not reach the command.
    ASSERT_TRUE(eventually([&] {
        // The process scan comes first and short-circuits, so the tool isn't started for a status
        // until the sleep exists.
        return !sleepsMarked(digits).empty() && cli({"status", "looper"}).exitCode == 0;
    })) << "status: " << cli({"status", "looper", "--json"}).out << "\nrun's output: " << foreground->out()
        << "\nrun's errors: " << foreground->err();
    auto stopped = cli({"stop", "looper"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_NE(stopped.out.find("Stopped Looper (pid "), std::string::npos);
    // 130 is 128 + 2, the status for SIGINT. `run` has to end by itself here, since the test sends
    // it no signal.
    EXPECT_EQ(foreground->wait(60), 130) << foreground->out() << foreground->err();
    EXPECT_NE(foreground->out().find("Stopped by Runyard."), std::string::npos) << foreground->out();
    // Looper is a saved command, so without a live run its status is 204; an ad-hoc name such as
    // "web" in the first test gives 44.
    EXPECT_EQ(cli({"status", "looper"}).exitCode, 204);
}

TEST_F(CliTest, RegistryUnavailable) {
    // A runtime directory that is a file: neither the registry nor the output store opens.
    std::string blocked = writeFile(env.root() / "not-a-folder", "x").string();
    std::map<std::string, std::string> extra{{"RUNYARD_RUNTIME_DIR", blocked}};
    // The message and the exit status are the same with and without `--json`. An exit status holds
    // eight bits, and 500 modulo 256 is 244, so the two numbers agree.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"status"},
                                                 {"status", "web", "--json"},
                                                 {"wait", "web"},
                                                 {"stop", "--all"}}) {
        auto result = cli(args, {}, extra);
        EXPECT_EQ(result.exitCode, 244) << args[0];
        EXPECT_EQ(result.err, "500 — registry error\n") << args[0];
        EXPECT_EQ(result.out, "");
    }
    // Unlike `status --json` above, `stop --json` puts the failure on standard output as an
    // object, so callers that parse it get a state to read.
    auto stopJson = cli({"stop", "web", "--json"}, {}, extra);
    EXPECT_EQ(json::parse(stopJson.out)["state"], "registry_error");
    auto logs = cli({"logs", "web"}, {}, extra);
    EXPECT_EQ(logs.exitCode, 244);
    EXPECT_EQ(logs.err, "500 — output store error\n");
    // A detached start fails outright, whereas the foreground run below goes on with a warning:
    // nothing could find or stop a background run that has no row.
    auto start = cli({"start", "--command", "sleep 1", "--json"}, {}, extra);
    EXPECT_EQ(start.exitCode, 244);
    EXPECT_NE(start.err.find("Runtime registry unavailable — a detached run could not be tracked"),
              std::string::npos);
    EXPECT_EQ(start.out, "");
    // A foreground run still works, with a warning.
    auto run = cli({"run", "--command", "echo still-works"}, {}, extra);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("still-works"), std::string::npos);
    EXPECT_NE(run.err.find("Error: ⚠ Runtime registry unavailable"), std::string::npos);
}

// Starts `run` directly in its manager mode, without the `start` that would normally launch it, so
// the manager's own exit status can be checked.
TEST_F(CliTest, ManagerThatCannotRegisterStopsItsChildAndFails) {
    std::string blocked = writeFile(env.root() / "not-a-folder", "x").string();
    const std::string digits = ownDigits("3403");
    auto result = cli({"run", "--command", "sleep " + digits, "--__detached-manager", "--__instance-id",
                       "5D0C8F7A-3C2B-4B8E-9E0A-1F2D3C4B5A69"},
                      {}, {{"RUNYARD_RUNTIME_DIR", blocked}}, 60);
    EXPECT_NE(result.exitCode, 0);
    // The sleep lasts for hours, so ending within the 60 s shows that the manager gave up by
    // itself and did not wait for its child.
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 10));
}

TEST_F(CliTest, AStartWhoseManagerCannotRegisterSaysWhyWithinItsWait) {
    const std::string digits = ownDigits("3404");
    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    // Another process holds the registry's write lock: the manager's registration fails after the
    // registry's busy wait, and so do the writes with which it then ends its run, so it ends long after.
    std::promise<void> release;
    // Set once the lock is taken. Without it `start` could register its run before the holder
    // thread gets to the database, and the test would pass or fail by chance.
    std::promise<void> held;
    std::thread holder([&] {
        // Without a wrapping transaction the test can issue its own BEGIN IMMEDIATE, which takes
        // SQLite's write lock at once; a plain BEGIN would put that off until the first write.
        registry.dbQueue().writeWithoutTransaction([&](db::Connection& c) {
            c.execute("BEGIN IMMEDIATE");
            held.set_value();
            // Bounded, so that the lock is given back after 60 s even if `release` is not set.
            release.get_future().wait_for(std::chrono::seconds(60));
            c.execute("ROLLBACK");
        });
    });
    held.get_future().wait();
    auto started = cli({"start", "--command", "exec sleep " + digits, "--name", "late"});
    // Must come before the join: the holder sits in its timed wait, and joining first would block
    // for whatever is left of the 60 s.
    release.set_value();
    holder.join();
    EXPECT_EQ(started.exitCode, 1) << started.out << started.err;
    EXPECT_NE(started.err.find("late failed to start — the background manager gave up:"), std::string::npos)
        << started.err;
    // The reason is SQLite's own text, met in the manager, so this also checks that it travels
    // from the background process to the error output of `start`.
    EXPECT_NE(started.err.find("Could not register the run in the runtime registry (database is locked)"),
              std::string::npos)
        << started.err;
    // Polled for longer than elsewhere, because the manager may still be ending its run after
    // `start` has given up on it.
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 20));
}

} // namespace
} // namespace runyard::test
