// Output writer throughput against the plain SQLite limit of this machine, in one run.
//   1. limit: one thread inserts 256-line batches with a prepared statement, one transaction each, with
//      SQLite's default durability (every commit synced) in a file of 4 KiB pages (the store before the
//      writer's log settings and its larger pages), then the same with the store as it is now;
//   2. flood: two producers append to one writer as fast as they can;
//   3. paced: two producers together append at 60%, 70% and 90% of the first limit;
//   4. sustained: two producers together append 200 000 lines/s, once under the store's size cap (which
//      trims the run's oldest stored lines once the files reach it: those are counted apart from the
//      lines lost to the writer's full buffer), and once with the tool's store (100 000 lines per run,
//      a UUID run id), where the lines below the lowest stored one are the per-run cap's.
// Run: runtime_writer_bench [seconds per phase, default 3] [seconds of the sustained phase, default 10]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "shared/db/Connection.h"
#include "shared/runtime/OutputWriter.h"

using namespace runyard;
using Clock = std::chrono::steady_clock;

namespace {

const std::string lineText = "2026-01-02T03:04:05Z INFO  request handled path=/api/v1/items status=200 ms=12";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int64_t storedLines(OutputStore& store, const std::string& runId) {
    return store.dbPool().read([&](db::Connection& c) {
        return c.scalarInt("SELECT count(*) FROM output_lines WHERE run_id = ?", runId).value_or(0);
    });
}

std::shared_ptr<OutputStore> freshStore(const std::filesystem::path& dir, const std::string& name,
                                        int64_t linesPerRunCap = 100'000'000, int pageSize = 0) {
    auto path = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
    if (pageSize > 0) {
        // A file made with the given page size before the store opens it (the store keeps it).
        db::Connection c(path);
        c.execute("PRAGMA page_size = " + std::to_string(pageSize));
        c.execute("PRAGMA auto_vacuum = INCREMENTAL");
        c.execute("CREATE TABLE bench_page_size (x)");
    }
    return std::make_shared<OutputStore>(path, linesPerRunCap);
}

// `synchronous`: the durability setting of the connection during the measure ("" keeps the store's).
// `pageSize`: the file's page size (0: the store's own).
double limitRate(const std::filesystem::path& dir, double duration, const std::string& synchronous, int pageSize) {
    auto store = freshStore(dir, "limit.sqlite", 100'000'000, pageSize);
    if (!synchronous.empty())
        store->dbPool().writeWithoutTransaction(
            [&](db::Connection& c) { c.execute("PRAGMA synchronous = " + synchronous); });
    int64_t seq = 1;
    auto start = Clock::now();
    while (seconds(Clock::now() - start) < duration) {
        store->dbPool().write([&](db::Connection& c) {
            auto& insert =
                c.cached("INSERT INTO output_lines (run_id, seq, ts, stream, text) VALUES (?, ?, ?, ?, ?)");
            const std::string ts = platform::formatStoredDate(platform::now());
            for (int i = 0; i < 256; ++i) {
                insert.bindAll("LIMIT", seq++, ts, "out", lineText);
                insert.run();
                insert.reset();
            }
        });
    }
    return static_cast<double>(seq - 1) / seconds(Clock::now() - start);
}

struct Result {
    int64_t appended = 0, stored = 0, lost = 0, trimmed = 0;
    double elapsed = 0;
};

// Two producers for `duration` seconds, each at `perThreadRate` lines/s (0: as fast as they can).
// `toolStore`: the tool's per-run cap and a run id like the tool's.
Result drive(const std::filesystem::path& dir, const std::string& name, double duration,
             double perThreadRate, bool toolStore = false) {
    auto store = toolStore ? freshStore(dir, name, OutputStore::sharedLinesPerRunCap) : freshStore(dir, name);
    const std::string runId = toolStore ? "3F2B7C1A-9D4E-4B6F-8A21-5C0D9E7F1B34" : "RUN";
    store->beginRun(OutputRun{runId, "C", std::nullopt, "bench", "cli", platform::now(), {}, {}, 0}, 1);
    OutputWriter writer(store, runId, 1, false);
    std::atomic<int64_t> appended{0};
    auto start = Clock::now();
    auto producer = [&] {
        int64_t mine = 0;
        while (true) {
            double elapsed = seconds(Clock::now() - start);
            if (elapsed >= duration) break;
            if (perThreadRate > 0 && mine >= elapsed * perThreadRate) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            for (int i = 0; i < 64; ++i)
                writer.append(lineText, OutputStreamKind::out);
            mine += 64;
        }
        appended += mine;
    };
    std::thread a(producer), b(producer);
    a.join();
    b.join();
    writer.close();
    Result result;
    result.elapsed = seconds(Clock::now() - start);
    result.appended = appended;
    result.stored = storedLines(*store, runId);
    // Lines are numbered without gaps unless dropped; the lines the size cap removed after storing them
    // are counted by the writer, the ones below the lowest stored line in a tool store are the per-run
    // cap's.
    const int64_t notices = store->dbPool().read([&](db::Connection& c) {
        return c.scalarInt("SELECT count(*) FROM output_lines WHERE run_id = ? AND stream = 'sys'", runId)
            .value_or(0);
    });
    result.trimmed = writer.trimmedLines();
    if (toolStore)
        result.trimmed += store->dbPool().read([&](db::Connection& c) {
            return c.scalarInt("SELECT min(seq) FROM output_lines WHERE run_id = ?", runId).value_or(1) - 1;
        });
    result.lost = result.appended - (result.stored - notices) - result.trimmed;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const double duration = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double sustained = argc > 2 ? std::atof(argv[2]) : 10.0;
    char pattern[] = "/tmp/runyard-writer-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());

    const double limit = limitRate(dir, duration, "FULL", 4096);
    std::printf("%-44s %10.0f lines/s\n", "limit   256-line tx, synced, 4 KiB pages:", limit);
    const double logLimit = limitRate(dir, duration, "", 0);
    std::printf("%-44s %10.0f lines/s (%.2fx)\n", "limit   the same, store's log settings:", logLimit,
                logLimit / limit);

    auto report = [&](const char* name, const Result& r) {
        const double kept = static_cast<double>(r.appended - r.lost) / r.elapsed; // stored or trimmed
        std::printf("%-44s %10.0f lines/s kept (%.2fx the synced limit), %lld appended, %lld trimmed by a "
                    "cap, %lld lost\n",
                    name, kept, kept / limit, static_cast<long long>(r.appended),
                    static_cast<long long>(r.trimmed), static_cast<long long>(r.lost));
    };
    report("flood   2 producers, no pause:", drive(dir, "flood.sqlite", duration, 0));
    for (double share : {0.6, 0.7, 0.9}) {
        char name[64];
        std::snprintf(name, sizeof name, "paced   2 producers at %.0f%% of limit:", share * 100);
        report(name, drive(dir, "paced.sqlite", duration, limit * share / 2));
    }
    char name[64];
    std::snprintf(name, sizeof name, "paced   200000 lines/s for %.0f s:", sustained);
    report(name, drive(dir, "sustained.sqlite", sustained, 100000));
    std::snprintf(name, sizeof name, "paced   the same, the tool's store:");
    report(name, drive(dir, "tool.sqlite", sustained, 100000, true));

    std::filesystem::remove_all(dir);
    return 0;
}
