// Main-thread cost of the application state's periodic work and derived values:
//   1. a registry watcher pass with 50 registry rows and 10 adopted runs, each with 2000 new lines;
//   2. a memory statistics pass over 50 active entries with real processes;
//   3. sidebarItems and the summaries over 500 entries and 50 separators.
// Usage: app_state_bench [passes]   (default 30). Prints the median and the worst pass of each.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Runyard/engine/toolruns/RegistryWatcher.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "bench/support/Samples.h"
#include "shared/platform/ProcessInfo.h"

using namespace runyard;
using namespace runyard::bench;

namespace {

// The names of this program's lines are a little longer than the usual.
constexpr int nameWidth = 62;

// Members are built in the order they are declared: the folder has to exist before the engine is
// built on its root, and state refers into the engine. Destruction runs the other way round, so
// the engine is gone before its folder. Each benchmark builds a Fixture of its own, so entries and
// commands made for one measurement never count in another.
struct Fixture {
    bench::TempFolder folder{"app-state-bench"};
    bench::BenchEngine engine{folder.root};
    AppState& state = engine.state;

    // The returned config is the same one that was copied into the catalogue's list, so its id can
    // tie an entry or a registry row to the saved command.
    CommandConfig savedCommand(const std::string& name) {
        CommandConfig config;
        config.name = name;
        config.command = "sleep 60";
        state.modifySavedCommands([&](auto& list) { list.push_back(config); });
        return config;
    }
    // Nothing is launched here: the entry is made from the command and its status is set by hand,
    // so "sleep 60" never runs. A caller that needs a real process behind the entry attaches one
    // afterwards, as the memory benchmark does.
    RunningProcessPtr entryOf(const CommandConfig& config, ProcessStatus status) {
        auto entry = RunningProcess::createFromCommand(config, std::nullopt, 100000);
        entry->setStatus(status);
        return engine.show(entry);
    }
};

// --- 1. Registry watcher pass ---
void benchWatcherPass(int passes) {
    Fixture fixture;
    const pid_t self = getpid();
    // Read once and shared by all 50 rows, since every row names this same process as its leaf.
    const int64_t selfStart = platform::processStartTime(self).value_or(0);
    std::vector<RuntimeInstance> adoptedRows;
    for (int i = 0; i < 50; ++i) {
        // 10 rows of saved commands with entries; 40 of commands this catalogue does not hold.
        RuntimeInstance row;
        row.instanceId = platform::Uuid::random().toString();
        if (i < 10) {
            auto config = fixture.savedCommand("web " + std::to_string(i));
            fixture.entryOf(config, ProcessStatus::stopped());
            row.commandId = config.id.toString();
        } else {
            row.commandId = platform::Uuid::random().toString();
        }
        row.displayName = "web " + std::to_string(i);
        row.leafPid = self; // alive for the whole benchmark; never signalled here
        row.pgid = self;
        row.source = "cli";
        row.startedAt = platform::now();
        row.startTvsec = selfStart;
        fixture.engine.registry->saveInstance(row);
        // Only the ten rows with a saved command get an output run, opened under the row's
        // instance id. capture uses that same id to ask for the next number and to append.
        if (i < 10) {
            OutputRun run;
            run.runId = row.instanceId;
            run.commandId = row.commandId;
            run.displayName = row.displayName;
            run.source = "cli";
            run.startedAt = row.startedAt;
            fixture.engine.store->beginRun(run, 5);
            adoptedRows.push_back(row);
        }
    }
    auto& watcher = registryWatcher(fixture.engine.manager);
    // Appends 2000 lines to each of the ten runs, 20000 a pass, and is called outside the timed
    // sections. The first number comes from the store and is then counted up locally, so a run's
    // numbering carries on from one pass to the next. Every 50th line goes to "err", which makes
    // 40 of each 2000.
    auto capture = [&](int pass) {
        for (const auto& row : adoptedRows) {
            int64_t seq = fixture.engine.store->nextSeq(row.instanceId);
            std::vector<OutputLineRecord> lines;
            lines.reserve(2000);
            for (int n = 0; n < 2000; ++n)
                lines.push_back({row.instanceId, seq++, platform::now(), n % 50 == 0 ? "err" : "out",
                                 "[pass " + std::to_string(pass) + "] GET /api/items/" + std::to_string(n) +
                                     " 200 in 12ms - user agent Mozilla/5.0 (X11; Linux x86_64)"});
            fixture.engine.store->appendLines(lines, row.instanceId);
        }
    };
    // The first pass adopts the runs.
    capture(0);
    // This pass is left untimed, so the one-off work of adopting ten runs enters none of the
    // series below.
    auto first = watcher.snapshot();
    first.read(*fixture.engine.registry, fixture.engine.store.get());
    watcher.applyPass(first);

    // Each entry's buffer holds 100000 lines: it fills during the first 50 passes (the memory of the
    // lines is touched for the first time), after which every new line replaces the oldest.
    const int fillingPasses = 50;
    // filling and steady hold main-thread times and split the passes between them; reads gets a
    // sample from every pass of both phases.
    std::vector<double> filling, steady, reads;
    // With the default of 30, passes 1 to 50 go to filling and 51 to 80 to steady. The split rests
    // on 50 passes x 2000 lines = 100000, the size of one buffer, so fillingPasses must change
    // along with the line count or the buffer size.
    for (int pass = 1; pass <= fillingPasses + passes; ++pass) {
        capture(pass);
        // A pass is timed in three parts. Taking the snapshot and applying the data are added
        // together as the main thread's share, while the read between them is kept apart because
        // it is reported as work of the watcher's own thread. Here all three run one after the
        // other on this thread, so the read never overlaps the other two.
        auto start = Clock::now();
        auto data = watcher.snapshot();
        double snapshot = millisecondsSince(start);
        start = Clock::now();
        data.read(*fixture.engine.registry, fixture.engine.store.get());
        reads.push_back(millisecondsSince(start));
        start = Clock::now();
        watcher.applyPass(data);
        (pass <= fillingPasses ? filling : steady).push_back(snapshot + millisecondsSince(start));
    }
    // A check on the setup: ten full buffers give 10 x 100000 = 1000000 lines, and a smaller
    // figure means the "buffers full" series did not measure full buffers.
    size_t shown = 0;
    for (const auto& entry : fixture.state.runningProcesses())
        shown += static_cast<size_t>(entry->outputBuffer().count());
    report("watcher pass, main thread, buffers full (10 runs x 2000 lines)", summarize(steady), "< 10 ms",
           nameWidth);
    report("watcher pass, main thread, buffers filling", summarize(filling), "< 10 ms", nameWidth);
    report("watcher pass, reads on the watcher's own thread", summarize(reads), "-", nameWidth);
    // The extra 1 is the untimed pass 0, so a default run prints 50 + 30 + 1 = 81 passes.
    std::printf("  (50 registry rows; %zu lines in the 10 entries' buffers after %d passes)\n", shown,
                fillingPasses + passes + 1);
}

// --- 2. Memory statistics ---
void benchMemoryStatistics(int passes) {
    Fixture fixture;
    std::vector<pid_t> children;
    for (int i = 0; i < 50; ++i) {
        pid_t pid = fork();
        // setsid makes the child the leader of a new process group, so its group id equals its
        // pid. When execl fails, _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it inherited from the benchmark.
        if (pid == 0) {
            setsid();
            execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(pid);
    }
    // Gives the children time to get through setsid and execl. Measured earlier, a child could
    // still be a forked copy of this benchmark rather than a small sleep process.
    usleep(200000);
    for (size_t i = 0; i < children.size(); ++i) {
        auto entry =
            fixture.entryOf(fixture.savedCommand("worker " + std::to_string(i)), ProcessStatus::running());
        // The entry launched nothing itself, so these external fields are what link it to a real
        // child. The pid serves as the group id too, because the child called setsid.
        entry->setExternalInstanceId(platform::Uuid::random().toString());
        entry->externalLeafPid = children[i];
        entry->externalPgid = children[i];
        entry->externalStartTvsec = platform::processStartTime(children[i]).value_or(0);
    }
    std::vector<double> samples;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = Clock::now();
        fixture.engine.manager.updateMemoryStats();
        samples.push_back(millisecondsSince(start));
    }
    // Counted before the children are killed, so the figure includes them, as the measured passes
    // did.
    size_t processes = platform::processTable().size();
    for (pid_t pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    report("memory statistics pass (50 active entries)", summarize(samples), "< 10 ms", nameWidth);
    std::printf("  (%zu processes on the system; total measured %llu bytes)\n", processes,
                static_cast<unsigned long long>(fixture.state.totalMemoryUsage()));
}

// --- 3. Sidebar rows and summaries ---
void benchSidebar(int passes) {
    Fixture fixture;
    std::vector<SidebarSeparator> separators;
    for (int i = 0; i < 500; ++i) {
        // True for 0, 10, ... 490, which gives the 50 separators "Group 0" to "Group 49". Only the
        // id goes into the sidebar order here; the separators themselves are handed to the state
        // together after the loop.
        if (i % 10 == 0) {
            SidebarSeparator separator{platform::Uuid::random(), "Group " + std::to_string(i / 10),
                                       std::nullopt, 0};
            separators.push_back(separator);
            fixture.state.modifySidebarItemOrder([&](auto& order) { order.push_back(separator.id); });
        }
        // Every third entry runs: 167 running and 333 stopped, so the summaries have both kinds to
        // go through.
        auto status = i % 3 == 0 ? ProcessStatus::running() : ProcessStatus::stopped();
        auto entry = fixture.entryOf(fixture.savedCommand("service " + std::to_string(i)), status);
        // Adding i makes each entry's figure different, from 40 MiB exactly to 40 MiB + 499 bytes.
        entry->setMemoryUsageBytes(40ull * 1024 * 1024 + static_cast<uint64_t>(i));
    }
    fixture.state.setSidebarSeparators(separators);
    // These calls are short, so they get ten times the samples: 300 of each with the default 30
    // passes.
    const int repeats = passes * 10;
    std::vector<double> items, summary, menuBar;
    size_t rows = 0;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        // Each of the three results feeds into rows, which is printed at the end, so the calls
        // cannot be dropped as unused work.
        rows += fixture.state.sidebarItems().size();
        items.push_back(millisecondsSince(start));
        start = Clock::now();
        rows += fixture.state.statusSummary() ? 1 : 0;
        summary.push_back(millisecondsSince(start));
        start = Clock::now();
        rows += static_cast<size_t>(fixture.state.menuBarSummary().activeCount);
        menuBar.push_back(millisecondsSince(start));
    }
    report("sidebarItems (500 entries, 50 separators)", summarize(items), "< 2 ms", nameWidth);
    report("statusSummary (500 entries)", summarize(summary), "< 2 ms", nameWidth);
    report("menuBarSummary (500 entries, 50 separators)", summarize(menuBar), "< 2 ms", nameWidth);
    std::printf("  (%s; %zu rows read)\n", fixture.state.statusSummary()->toStdString().c_str(), rows);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // atoi returns 0 for text that is not a number; raising that to 1 leaves every series with at
    // least one sample to summarize.
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    benchWatcherPass(passes);
    benchMemoryStatistics(passes);
    benchSidebar(passes);
    return 0;
}
