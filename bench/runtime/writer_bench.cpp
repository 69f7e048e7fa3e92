// Output writer throughput against the plain SQLite limit of this machine, in one run.
//   1. limit: one thread inserts 256-line batches with a prepared statement, one transaction each, with
//      SQLite's default durability (every commit synced: the store's setting before the writer's log
//      settings), then the same with the store's connection as it is now;
//   2. flood: two producers append to one writer as fast as they can;
//   3. paced: two producers together append at 60%, 70% and 90% of the first limit;
//   4. sustained: two producers together append 200 000 lines/s.
// Run: runtime_writer_bench [seconds per phase, default 3] [seconds of the sustained phase, default 10]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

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

std::shared_ptr<OutputStore> freshStore(const std::filesystem::path& dir, const std::string& name) {
    auto path = dir / name;
    std::filesystem::remove(path);
    return std::make_shared<OutputStore>(path, 100'000'000);
}

// `synchronous`: the durability setting of the connection during the measure ("" keeps the store's).
double limitRate(const std::filesystem::path& dir, double duration, const std::string& synchronous) {
    auto store = freshStore(dir, "limit.sqlite");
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
    int64_t appended = 0, stored = 0, lost = 0;
    double elapsed = 0;
};

// Two producers for `duration` seconds, each at `perThreadRate` lines/s (0: as fast as they can).
Result drive(const std::filesystem::path& dir, const std::string& name, double duration,
             double perThreadRate) {
    auto store = freshStore(dir, name);
    const std::string runId = "RUN";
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
    // The writer's own count also counts each notice it replaced; the lines lost are those missing.
    const int64_t notices = store->dbPool().read([&](db::Connection& c) {
        return c.scalarInt("SELECT count(*) FROM output_lines WHERE run_id = ? AND stream = 'sys'", runId)
            .value_or(0);
    });
    result.lost = result.appended - (result.stored - notices);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const double duration = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double sustained = argc > 2 ? std::atof(argv[2]) : 10.0;
    char pattern[] = "/tmp/runyard-writer-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());

    const double limit = limitRate(dir, duration, "FULL");
    std::printf("%-44s %10.0f lines/s\n", "limit   256-line transactions, synced:", limit);
    const double logLimit = limitRate(dir, duration, "");
    std::printf("%-44s %10.0f lines/s (%.2fx)\n", "limit   the same, store's log settings:", logLimit,
                logLimit / limit);

    auto report = [&](const char* name, const Result& r) {
        const double rate = static_cast<double>(r.stored) / r.elapsed;
        std::printf("%-44s %10.0f lines/s stored (%.2fx the synced limit), %lld appended, %lld lost\n", name,
                    rate, rate / limit, static_cast<long long>(r.appended), static_cast<long long>(r.lost));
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

    std::filesystem::remove_all(dir);
    return 0;
}
