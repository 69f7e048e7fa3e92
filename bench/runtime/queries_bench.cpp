// Per-call cost of the registry listing with 200 live rows and of a 200-line tail of a 100000-line run.
// Run: runtime_queries_bench
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

using namespace runyard;
using Clock = std::chrono::steady_clock;

namespace {

// Fills a temporary registry with rows backed by real child processes, then times listings and
// splits their cost by running the probes and a table read separately. After that it fills an
// output store and times reading the end of a long run. Every figure comes from this helper, which
// averages over the calls. The lambdas write their result sizes into outer variables, and the
// printed counts show that the calls returned what was expected. The children must live until the
// registry timings are done and are killed at the end.
template <class F> double millisecondsPerCall(int calls, F&& call) {
    call(); // warm the statement cache and the page cache
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
}

} // namespace

int main() {
    // A writable array, because mkdtemp() replaces the X characters in place.
    char pattern[] = "/tmp/runyard-queries-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());

    RuntimeRegistry registry(dir / "runtime.sqlite");
    const int64_t ownStart = platform::processStartTime(getpid()).value_or(0);
    // 200 runs: 180 with a live leaf process of their own, 20 between restarts (leaf gone, this process
    // their live manager). Every row stays, so each call probes all of them and deletes nothing.
    std::vector<pid_t> children;
    for (int i = 0; i < 200; ++i) {
        RuntimeInstance row;
        row.instanceId = platform::Uuid::random().toString();
        row.commandId = platform::Uuid::random().toString();
        row.displayName = "cmd " + std::to_string(i);
        // Rows 0, 10, 20 and so on up to 190 get no leaf, which makes the 20 without one.
        if (i % 10 != 0) {
            pid_t pid = fork();
            if (pid == 0) {
                // The child sleeps here until the kill at the end. It must not go on into the
                // parent's code or use the registry's SQLite connection, which may not be carried
                // across a fork; _exit also avoids flushing stdio buffers copied from the parent.
                pause();
                _exit(0);
            }
            children.push_back(pid);
            row.leafPid = pid;
            row.startTvsec = platform::processStartTime(pid).value_or(0);
        }
        row.pgid = row.leafPid;
        row.stopRequested = true; // lets the breakdown time a plain read of every row
        row.managerPid = getpid();
        row.managerStartTvsec = ownStart;
        row.source = "cli";
        row.startedAt = platform::now();
        registry.saveInstance(row);
    }
    size_t live = 0;
    double listing = millisecondsPerCall(200, [&] { live = registry.liveInstances().size(); });
    std::printf("liveInstances, 200 live rows:       %.3f ms per call (%zu returned)\n", listing, live);
    auto rows = registry.liveInstances();
    // Works on rows fetched once beforehand, so only the probes are timed and not the query.
    double probes = millisecondsPerCall(200, [&] {
        for (const auto& row : rows)
            (void)row.liveness();
    });
    double reads = millisecondsPerCall(200, [&] { (void)registry.stopRequestedInstances(); });
    // A second round after the other measurements; keeping the lower average reduces the effect of
    // passing load on the machine.
    listing = std::min(listing, millisecondsPerCall(200, [&] { live = registry.liveInstances().size(); }));
    std::printf("  best of two rounds:                %.3f ms per call\n", listing);
    std::printf("  of which liveness probes:          %.3f ms; one read of the table: about %.3f ms\n",
                probes, reads);

    // The per-run cap equals the number of lines written below, so the run fills it without going
    // over.
    OutputStore store(dir / "output.sqlite", 100000);
    const std::string runId = platform::Uuid::random().toString();
    store.beginRun(OutputRun{runId, "C", std::nullopt, "bench", "cli", platform::now(), {}, {}, 0}, 1);
    std::vector<OutputLineRecord> batch;
    for (int64_t seq = 1; seq <= 100000; ++seq) {
        batch.push_back(
            {runId, seq, platform::now(), "out", "line " + std::to_string(seq) + " of some output"});
        // 100000 is a multiple of 5000, so the twentieth batch empties the vector exactly; another
        // line count would need a final append after the loop.
        if (batch.size() == 5000) {
            store.appendLines(batch, runId);
            batch.clear();
        }
    }
    size_t tailed = 0;
    double tail = millisecondsPerCall(
        500, [&] { tailed = store.lines(runId, std::nullopt, std::nullopt, int64_t{200}).size(); });
    std::printf("lines tail 200 of a 100000-line run: %.3f ms per call (%zu returned)\n", tail, tailed);

    for (pid_t pid : children) {
        kill(pid, SIGKILL);
        // Collects each killed child so that none remains as a zombie.
        waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
