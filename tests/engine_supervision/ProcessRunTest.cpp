// Real child processes through the login shell: lines in the buffer and in the output store, the
// registry row, chains, failures to start and awkward output.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "shared/platform/ArgumentLimit.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

using Lines = std::vector<std::string>;
using Kind = ProcessStatus::Kind;
// The tests compare whole buffers against this line and also cut buffers at it, so it is taken
// from ProcessManager and the expectations follow when its text changes.
const std::string rule = ProcessManager::separatorLine;

// The fixture adds only a reader for stored output. The manager, state, store, registry, settings
// and environment that the tests use come from EngineTest.
class ProcessRunTest : public EngineTest {
  protected:
    // The stored lines of a run as "stream text".
    Lines stored(const RunningProcess& entry) {
        Lines result;
        // Putting the stream name (sys, out or err) in front of the text lets one comparison check
        // both the order of the lines and the stream each was stored under.
        for (const auto& line : storedLines(entry))
            result.push_back(line.stream + " " + line.text);
        return result;
    }
};

// The buffer and the store record the same run differently. The shell line, the separators and the
// execution time appear only in the buffer, while the store closes with its own "■ Exited with
// code" line.
TEST_F(ProcessRunTest, ASavedCommandRunsWithItsHeaderAndEndsCleanly) {
    auto config = save(command("hello", "echo hello"));
    auto entry = manager->start(config);
    ASSERT_TRUE(entry);
    // A start selects its entry at once, before the command has ended.
    EXPECT_EQ(state->selectedProcessId(), entry->id());
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_EQ(bufferTexts(*entry),
              (Lines{"▶ Starting: echo hello", "  Directory: " + workDir, "  Shell: sh", rule, "hello", rule,
                     "✓ Process exited cleanly (exit code 0)", "  Execution time: ?"}));
    EXPECT_TRUE(entry->hasStartedThisSession());
    // The registry row lasts only as long as the run. After the exit it is gone, while the run's
    // record in the store remains with its exit code and end time.
    EXPECT_FALSE(entry->hasRegistryRow);
    EXPECT_EQ(stored(*entry), (Lines{"sys ▶ Starting: echo hello", "sys   Directory: " + workDir, "out hello",
                                     "sys ■ Exited with code 0"}));
    auto run = store->run(entry->id().toString());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->source, "app");
    EXPECT_EQ(run->commandId, config.id.toString());
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_TRUE(run->endedAt.has_value());
    EXPECT_FALSE(registry->instance(entry->id().toString()));
    // The time of the last run is set by a start that got as far as launching. A start refused for
    // a missing directory leaves it unset.
    EXPECT_TRUE(state->savedCommands()[0].lastRunAt.has_value());
}

TEST_F(ProcessRunTest, ACrashIsClassifiedAndStandardErrorIsMarked) {
    auto entry = manager->start(save(command("fail", "echo oops >&2; exit 3")));
    ASSERT_TRUE(waitForStatus(entry, Kind::crashed));
    // Statuses compare with their exit code, so this is stricter than the wait above, which
    // accepts a crash with any code.
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(3));
    auto texts = bufferTexts(*entry);
    // Only the text up to the first separator is cut off. The second separator, between the output
    // and the closing lines, therefore belongs to the expected lines.
    EXPECT_EQ(after(texts, rule), (Lines{"oops", rule, "✖ Process exited with code 3", "  Execution time: ?",
                                         "  (Exit code 3)"}));
    // A search with rfind from position 0 can match only at the start of the text, so it works as
    // a prefix test. Both the command's standard error and the closing failure line must be
    // marked, but the header must not be.
    for (const auto& line : entry->outputBuffer()) {
        if (line.text == "oops" || line.text.rfind("✖", 0) == 0) {
            EXPECT_TRUE(line.isError) << line.text;
        }
        if (line.text.rfind("▶", 0) == 0) {
            EXPECT_FALSE(line.isError);
        }
    }
    // The store keeps standard error apart as "err", yet the closing line stays under "sys" even
    // when the run failed.
    EXPECT_EQ(stored(*entry), (Lines{"sys ▶ Starting: echo oops >&2; exit 3", "sys   Directory: " + workDir,
                                     "err oops", "sys ■ Exited with code 3"}));
}

TEST_F(ProcessRunTest, ARunningRunHasItsRegistryRow) {
    // With exec, sleep takes the shell's place and keeps its pid, so the child that the manager
    // started is the program being waited for.
    auto entry = manager->start(save(command("sleeper", "exec sleep 30")));
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    // Registry work may still be queued on the background executor, so the row is read only once
    // the executor is idle.
    manager->executor().waitForIdle();
    auto row = registry->instance(entry->id().toString());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->source, "app");
    EXPECT_FALSE(row->slug);
    EXPECT_EQ(row->commandId, entry->commandConfigId()->toString());
    EXPECT_EQ(row->managerPid, ::getpid());
    // The leaf pid and the process group are the same number because the child leads its own
    // group. A signal to that group reaches what the command started there as well.
    EXPECT_EQ(row->leafPid, entry->process->pid());
    EXPECT_EQ(row->pgid, entry->process->pid());
    EXPECT_GT(row->startTvsec, 0);
    EXPECT_GT(row->managerStartTvsec, 0);
    EXPECT_EQ(row->liveness(), InstanceLiveness::leafAlive);
    EXPECT_TRUE(entry->hasRegistryRow);
    // The sleep would last 30 seconds and is cut short here. An end brought about by stop() must
    // read as stopped and not as crashed.
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(entry->id().toString()));
}

// The command is split at "&&" and each part runs as a step with its own header. A step before the
// last closes with a step message and a blank line, and only the last one shows the shell and the
// execution time.
TEST_F(ProcessRunTest, AChainRunsStepByStepAndOnlyTheFinalStepIsStored) {
    auto entry = manager->start(save(command("chain", "echo one && echo two")));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_EQ(bufferTexts(*entry),
              (Lines{"▶ Starting (1/2): echo one", "  Directory: " + workDir, rule, "one", rule,
                     "✓ Step 1/2 completed successfully", "", "▶ Starting (2/2): echo two",
                     "  Directory: " + workDir, "  Shell: sh", rule, "two", rule,
                     "✓ Process exited cleanly (exit code 0)", "  Execution time: ?"}));
    // The stored run begins at the header of step 2/2, so "one" is found in the buffer but not in
    // the store.
    EXPECT_EQ(stored(*entry), (Lines{"sys ▶ Starting (2/2): echo two", "sys   Directory: " + workDir,
                                     "out two", "sys ■ Exited with code 0"}));
}

// A pre-command is split at "&&" like a main command. Here it makes two steps, and since the
// second exits with 1, "echo main" never starts.
TEST_F(ProcessRunTest, AFailingPreCommandStopsTheChain) {
    auto config = command("pre", "echo main");
    config.preCommand = "echo pre && false";
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::crashed));
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(1));
    // The two separators in a row belong to the step "false", which prints nothing between its
    // header and its closing lines.
    EXPECT_EQ(bufferTexts(*entry),
              (Lines{"▶ Running pre-command (1/2): echo pre", "  Directory: " + workDir, rule, "pre", rule,
                     "✓ Pre-command (1/2) completed successfully", "", "▶ Running pre-command (2/2): false",
                     "  Directory: " + workDir, rule, rule, "✖ Pre-command (2/2) failed with exit code 1",
                     "  (General error)", "  Main command not started"}));
    // The registry row and the stored run belong to the main command, so a chain that fails before
    // it leaves neither.
    EXPECT_FALSE(entry->hasRegistryRow);
    // Without this wait a missing run could just mean that its write had not been carried out yet.
    manager->executor().waitForIdle();
    EXPECT_FALSE(store->run(entry->id().toString()));
}

// An ad-hoc entry is identified by its command text together with its directory. The same pair
// restarts the existing entry, and another directory makes a new one.
TEST_F(ProcessRunTest, AdHocCommandsAreNamedRecordedAndReused) {
    auto entry = manager->runAdHoc("echo x && echo y && echo z", workDir);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    Lines headers;
    for (const auto& text : bufferTexts(*entry))
        if (text.rfind("▶", 0) == 0) headers.push_back(text);
    // Only the last step says "ad-hoc command"; the steps before it say just "ad-hoc".
    EXPECT_EQ(headers, (Lines{"▶ Starting ad-hoc (1/3): echo x", "▶ Starting ad-hoc (2/3): echo y",
                              "▶ Starting ad-hoc command (3/3): echo z"}));
    EXPECT_EQ(entry->displayName(), "echo x && echo y && echo z");
    // The history takes the chain as it was typed, as one item and not as three steps.
    ASSERT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_EQ(state->adHocHistory()[0].command, "echo x && echo y && echo z");

    auto again = manager->runAdHoc("echo x && echo y && echo z", workDir);
    EXPECT_EQ(again, entry);
    // The entry was already stopped before the second call, so the status alone could be satisfied
    // by the first run. The restart count shows that the new run has begun.
    ASSERT_TRUE(waitFor([&] { return entry->restartCount() == 1 && entry->status().is(Kind::stopped); }));
    EXPECT_TRUE(contains(bufferTexts(*entry), "🔄 Restarting ad-hoc command... (restart #1)"));

    auto elsewhere = manager->runAdHoc("echo x && echo y && echo z", env.home().string());
    EXPECT_NE(elsewhere, entry);
    EXPECT_EQ(state->runningProcesses().size(), 2u);
    ASSERT_TRUE(waitForStatus(elsewhere, Kind::stopped));
}

TEST_F(ProcessRunTest, AnExitAboveTheSignalRangeAndASignalDeathReadAsWhatTheyAre) {
    // An npm run that exits 254 is no signal death; a program killed by a signal names the signal.
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"exit 254", {"✖ Process exited with code 254", "  Execution time: ?", "  (Exit code 254)"}},
        {"exec sh -c 'kill -SEGV $$'", {"✖ Process exited with code 11", "  Execution time: ?", "  (Killed by signal 11)"}},
    };
    // In the second case exec puts the inner sh in the place of the login shell, so the child
    // itself dies of the signal and reports 11. Had an outer shell waited for it, that shell would
    // have exited with 128 + 11 = 139 instead.
    for (const auto& [text, ending] : cases) {
        auto entry = manager->runAdHoc(text, workDir);
        ASSERT_TRUE(waitForStatus(entry, Kind::crashed)) << text;
        auto texts = bufferTexts(*entry);
        EXPECT_EQ(Lines(texts.end() - 3, texts.end()), ending) << text;
    }
}

TEST_F(ProcessRunTest, TheShellLeadsASessionOnItsOwnTerminalWithDefaultSignalsWhateverTheAppInherited) {
    // An app started from a script may ignore SIGINT, and a thread may block signals: none of it reaches
    // the command. Its standard input is our pipe, and the terminal only its controlling terminal.
    struct sigaction ignore {}, previous {};
    // Ignored signals and the signal mask are both inherited by a child and survive exec, so they
    // have to be in place before the command is started.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // The mask belongs to the calling thread, which is also the one that calls runAdHoc below. The
    // previous mask and handler are put back right after the start so that later tests are not
    // affected.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    // The lines come out in a fixed order: the blocked and the ignored signals, the target of
    // standard input, then the session and terminal fields of the stat line. After that the shell
    // waits in read until its input ends.
    auto entry = manager->runAdHoc("grep -E '^Sig(Ign|Blk)' /proc/self/status; readlink /proc/self/fd/0; "
                                   "cut -d' ' -f6,7 /proc/self/stat; read line; echo \"read $?\"",
                                   workDir);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGINT, &previous, nullptr);
    // The process is needed immediately after the start, because its pid is compared with the
    // session id below.
    ASSERT_TRUE(entry->process);
    const pid_t shell = entry->process->pid();
    // Eight lines are the four of the header and the four that the command prints before it waits
    // in read.
    ASSERT_TRUE(waitFor([&] { return bufferTexts(*entry).size() >= 8; }))
        << ::testing::PrintToString(bufferTexts(*entry));
    // The end of input makes read return 1. The echo after it succeeds, so the shell exits with 0
    // and the run counts as stopped.
    manager->sendEndOfInput(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    const Lines out = after(bufferTexts(*entry), rule);
    ASSERT_GE(out.size(), 5u) << ::testing::PrintToString(out);
    // Signal n is bit n - 1 of the mask. An inherited block of SIGUSR1, which is signal 10 on most
    // Linux systems, would show as 200 in hexadecimal.
    EXPECT_EQ(out[0], "SigBlk:\t0000000000000000");
    // Signals 32 and 33 are the C library's own (below SIGRTMIN); its posix_spawn leaves them ignored, as
    // for every program started by system() or popen().
    ASSERT_EQ(out[1].rfind("SigIgn:\t", 0), 0u) << out[1];
    // Shifting binary 11 by 31 sets bits 31 and 32, which stand for signals 32 and 33.
    const unsigned long long libraryOwn = 3ull << 31;
    // The number starts after "SigIgn:" and a tab, eight characters in all. An inherited ignored
    // SIGINT, signal 2, would leave bit 1 set and fail the check.
    EXPECT_EQ(std::stoull(out[1].substr(8), nullptr, 16) & ~libraryOwn, 0u) << out[1];
    EXPECT_EQ(out[2].rfind("pipe:", 0), 0u) << out[2];
    // Session (the shell's pid) and controlling terminal (a pseudo-terminal, major 136 and up).
    const auto space = out[3].find(' ');
    ASSERT_NE(space, std::string::npos) << out[3];
    // The session id equals the shell's pid only if the shell started the session itself.
    EXPECT_EQ(out[3].substr(0, space), std::to_string(shell));
    // The major number begins at bit 8 of the terminal field: 34816 >> 8 is 136. A process without
    // a controlling terminal has 0 there.
    EXPECT_GE(std::stoi(out[3].substr(space + 1)) >> 8, 136) << out[3];
    EXPECT_TRUE(contains(out, "read 1")); // the end of input, not an error reading a terminal
}

TEST_F(ProcessRunTest, AShellThatCannotBeExecutedFailsAtOnce) {
    env.set("SHELL", workDir); // a directory passes the access check but cannot be executed
    auto entry = manager->runAdHoc("echo x", workDir);
    // The status is checked without any wait, since a failed start must be known by the time
    // runAdHoc returns. The code -1 marks a run that has no exit code of its own.
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(-1));
    EXPECT_EQ(bufferTexts(*entry).back(), "✖ Failed to start: execve: Permission denied");
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(entry->id().toString()));
    EXPECT_FALSE(entry->hasRegistryRow);
}

TEST_F(ProcessRunTest, ACommandOverTheArgumentLimitFailsNamingTheLimit) {
    // The 'a's alone exceed the limit by 1000 bytes, and "echo " adds five more. The message must
    // give the size of the whole command text.
    const std::string text = "echo " + std::string(platform::singleArgumentLimit() + 1000, 'a');
    auto entry = manager->runAdHoc(text, workDir);
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(-1));
    // The message names the limit less one because the system counts the closing NUL byte as part
    // of the argument.
    const std::string last = bufferTexts(*entry).back();
    // Compared whole, printed cut: the line may hold the command itself.
    EXPECT_TRUE(last == "✖ Failed to start: The command is too long to run: it is " + std::to_string(text.size()) +
                            " bytes, and the system starts no program with an argument longer than " +
                            std::to_string(platform::singleArgumentLimit() - 1) + " bytes.")
        << last.substr(0, 300);
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(entry->id().toString()));
}

TEST_F(ProcessRunTest, NothingStartsWithoutADirectoryACommandOrAShell) {
    auto missing = command("missing", "echo x");
    // The path lies under the test's own root and is never created.
    missing.workingDirectory = (env.root() / "nowhere").string();
    auto entry = manager->start(save(missing));
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(-1));
    EXPECT_TRUE(entry->hasStartedThisSession());
    // The directory is checked before any header is written, so these two lines are the whole
    // buffer.
    EXPECT_EQ(bufferTexts(*entry), (Lines{"✖ Working directory does not exist: " + missing.workingDirectory,
                                          "  Please verify the path exists and try again."}));
    EXPECT_TRUE(entry->outputBuffer()[0].isError);
    // A refused start still selects its entry, so its error is in view, but it does not count as a
    // run of the saved command.
    EXPECT_EQ(state->selectedProcessId(), entry->id());
    EXPECT_FALSE(state->savedCommands()[0].lastRunAt.has_value());

    auto blank = command("blank", "   ");
    // The pre-command must not run for a main command that is only spaces. The buffer holds the
    // one error line and no pre-command header.
    blank.preCommand = "echo never";
    auto empty = manager->start(save(blank));
    EXPECT_EQ(empty->status(), ProcessStatus::crashed(-1));
    EXPECT_EQ(bufferTexts(*empty), Lines{"✖ No command to execute"});

    // A missing shell is noticed later than a missing directory or command. The four header lines
    // are already written, so the failure is the fifth line, texts[4].
    env.set("SHELL", (env.root() / "no-such-shell").string());
    auto noShell = manager->start(save(command("noshell", "echo x")));
    EXPECT_EQ(noShell->status(), ProcessStatus::crashed(-1));
    auto texts = bufferTexts(*noShell);
    ASSERT_EQ(texts.size(), 5u);
    // The header shows only the last part of the shell's path.
    EXPECT_EQ(texts[2], "  Shell: no-such-shell");
    EXPECT_EQ(texts[4].rfind("✖ Failed to start: ", 0), 0u) << texts[4];
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(noShell->id().toString()));
    EXPECT_FALSE(noShell->hasRegistryRow);
}

TEST_F(ProcessRunTest, AwkwardOutputBecomesLinesWithoutLoss) {
    // One write with an invalid byte, a NUL and carriage-return progress; then a character cut between
    // two writes; then a line of a megabyte.
    const std::string script = "printf 'a\\377b\\nx\\000y\\n\\r10%%\\r20%%\\n'; "
                               "printf 'caf\\303'; sleep 0.3; printf '\\251\\n'; "
                               "head -c 1048576 /dev/zero | tr '\\000' 'x'; echo; echo end";
    // The blank third line in the expectation comes from the first printf, where "\n" is followed
    // directly by "\r" and nothing lies between the two breaks.
    auto entry = manager->start(save(command("awkward", script)));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped, 60000));
    auto texts = after(bufferTexts(*entry), rule);
    ASSERT_GE(texts.size(), 8u);
    // A blank piece inside one read is a line of its own; a line cut between reads becomes two lines,
    // but the cut character arrives whole.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 7),
              (Lines{"a\xEF\xBF\xBD"
                     "b",
                     std::string("x\0y", 3), "", "10%", "20%", "caf", "\xC3\xA9"}));
    size_t xs = 0;
    size_t i = 7;
    // The megabyte line may arrive in several pieces, and where it is cut depends on the reads.
    // The loop adds up the lines made only of 'x' and stops at the first other one, which must be
    // "end".
    for (; i < texts.size() && !texts[i].empty() && texts[i].find_first_not_of('x') == std::string::npos; ++i)
        xs += texts[i].size();
    EXPECT_EQ(xs, 1048576u);
    ASSERT_LT(i, texts.size());
    EXPECT_EQ(texts[i], "end");
    EXPECT_EQ(entry->status(), ProcessStatus::stopped());
    // The store holds the same text, NUL byte included.
    bool storedNul = false;
    // The length 3 is given because a string built from the literal alone would end at the NUL
    // byte.
    for (const auto& line : storedLines(*entry))
        storedNul = storedNul || line.text == std::string("x\0y", 3);
    EXPECT_TRUE(storedNul);
}

TEST_F(ProcessRunTest, AFloodArrivesWholeAndABackgroundProcessDoesNotHoldUpTheExit) {
    // Far more than the reader may queue: the child waits for the main thread, nothing is lost.
    auto flood = manager->start(save(command("flood", "seq 1 300000")));
    ASSERT_TRUE(waitForStatus(flood, Kind::stopped, 120000));
    const auto texts = bufferTexts(*flood);
    // The search runs backwards to the last separator. On a reverse iterator, end + 1 is the line
    // before it, which is the last line of output.
    const auto end = std::find(texts.rbegin(), texts.rend(), rule);
    ASSERT_NE(end, texts.rend());
    EXPECT_EQ(*(end + 1), "300000");
    // The count covers everything ever appended, including lines the buffer has since dropped and
    // the header lines, so it can be above 300000.
    EXPECT_GE(flood->outputAppendCount(), 300000);
    // The store keeps the newest lines the per-run cap allows, contiguous and without a drop notice.
    const auto stored = storedLines(*flood);
    ASSERT_EQ(stored.size(), static_cast<size_t>(OutputStore::sharedLinesPerRunCap));
    EXPECT_EQ(stored.back().text, "■ Exited with code 0");
    for (size_t i = 0; i + 1 < stored.size(); ++i) {
        // The last stored line is the exit line, so n stored lines hold n - 1 numbers ending at
        // 300000. With n = 1000 the first would be 300000 - 1000 + 2 = 299002.
        ASSERT_EQ(stored[i].text, std::to_string(300000 - int64_t(stored.size()) + 2 + int64_t(i)));
        // The sequence numbers must also rise by one from line to line, so a gap shows even where
        // the texts would fit.
        ASSERT_EQ(stored[i].seq, stored.back().seq - int64_t(stored.size()) + 1 + int64_t(i));
    }

    // The shell exits at once; its background child keeps the pipes open but the exit is not held up.
    auto detached = manager->start(save(command("detached", "sleep 5 & echo started")));
    ASSERT_TRUE(waitForStatus(detached, Kind::stopped, 15000));
    EXPECT_TRUE(contains(bufferTexts(*detached), "started"));
}

TEST_F(ProcessRunTest, NewEntriesTakeTheirBufferSizeFromTheSettings) {
    const std::vector<std::pair<nlohmann::json, int64_t>> cases = {
        {25000, 25000}, {0, 100000}, {-5, 100000}, {nullptr, 100000}};
    // A null here means that the setting is absent. Absent, zero and negative values all give the
    // default of 100000 lines.
    for (const auto& [stored, capacity] : cases) {
        if (stored.is_null())
            settings->removeValue("outputBufferSize");
        else
            settings->setValue("outputBufferSize", stored);
        // Each case gets a directory name of its own, since the same command in the same directory
        // would reuse the earlier entry. The directories need not exist, because the buffer is
        // sized when the entry is created.
        auto entry = manager->runAdHoc("true", workDir + "/" + stored.dump());
        EXPECT_EQ(entry->outputBuffer().capacity(), capacity) << stored.dump();
    }
}

TEST_F(ProcessRunTest, CaptureCanBeTurnedOffAndStoresCanBeAbsent) {
    settings->setPersistOutput(false);
    auto entry = manager->start(save(command("quiet", "echo hi")));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    manager->executor().waitForIdle();
    EXPECT_FALSE(store->run(entry->id().toString()));

    // A manager without stores still runs commands and shows their output.
    settings->setPersistOutput(true);
    // The second state shares the catalogue and the settings, but its manager gets neither a
    // registry nor an output store. Capture is switched on again first, so the run asks for
    // storage that is not there.
    AppState bare(state->catalogueDatabase(), settings.get());
    bare.setProcessManager(std::make_unique<ProcessManager>(&bare, nullptr, nullptr));
    auto other = bare.processManager().runAdHoc("echo bare", workDir);
    ASSERT_TRUE(waitForStatus(other, Kind::stopped));
    EXPECT_EQ(after(bufferTexts(*other), rule)[0], "bare");
}

TEST_F(ProcessRunTest, GroupSignalsStopOnceTheChildIsGone) {
    auto entry = manager->start(save(command("short", "echo done")));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    ASSERT_TRUE(entry->process);
    EXPECT_FALSE(entry->process->isRunning());
    // Once the child is gone the system may give its number to another process, so signalGroup
    // must refuse and report false.
    EXPECT_FALSE(entry->process->signalGroup(SIGTERM));
    // Stopping an entry whose run is over writes nothing, signals nothing and leaves no stop marks behind.
    const auto count = entry->outputAppendCount();
    manager->stop(entry);
    EXPECT_EQ(entry->outputAppendCount(), count);
    // A mark left behind would make a later crash of this entry count as a requested stop and keep
    // it from restarting.
    EXPECT_TRUE(manager->suppressAutoRestartFor().empty());
    EXPECT_TRUE(manager->stopRequestedFor().empty());
}

} // namespace
} // namespace runyard::test
