// A saved command writes a stream without a single line break (`head -c <bytes> /dev/zero`), capture
// on. Everything it writes arrives as 64 KiB pieces of one endless line. Measures the engine's peak
// resident size (VmHWM), what the entry's output buffer holds (lines and bytes against its byte bound),
// the output store's size with its write-ahead log against the size cap, and the lines the writer
// dropped and reported.
//
//   app_engine_zero_flood_bench [bytes]      (default 2G; a number with an optional K, M or G)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "bench/support/MemorySize.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"

using namespace runyard;
using bench::megabytes;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::string amount = argc > 1 ? argv[1] : "2G";
    const bench::BenchTree tree("zero-bench");
    const fs::path& root = tree.root;

    QCoreApplication app(argc, argv);
    int exitCode = 0;
    {
        bench::BenchEngine engine(root, 100000);
        ProcessManager& manager = engine.manager;
        const auto& store = engine.store;
        const fs::path storePath = bench::BenchEngine::storePath(root);

        CommandConfig config;
        config.name = "zero";
        config.command = "head -c " + amount + " /dev/zero";
        config.workingDirectory = (root / "work").string();
        engine.saveOnly(config);

        const double residentBefore = double(bench::residentBytes());
        QElapsedTimer clock;
        clock.start();
        auto entry = manager.start(config);
        auto writer = manager.outputWriter(entry->id());
        engine.waitUntilEnded(entry);
        const double seconds = clock.nsecsElapsed() / 1e9;
        manager.executor().waitForIdle();
        if (writer) writer->close();
        // Before the stored lines are read back below, which takes memory of its own.
        const double peakResident = double(bench::peakResidentBytes());

        const auto run = store->run(entry->id().toString());
        const auto stored = engine.storedLines(entry);
        const double storeBytes = double(bench::fileBytes(storePath) + bench::fileBytes(storePath.string() + "-wal") +
                                         bench::fileBytes(storePath.string() + "-shm"));
        const auto& buffer = entry->outputBuffer();

        std::printf("command:                  %s (%.2f s)\n", config.command.c_str(), seconds);
        std::printf("status:                   %s\n", entry->status().displayText().c_str());
        std::printf("lines appended:           %lld (pieces of at most 64 KiB)\n",
                    (long long)entry->outputAppendCount());
        std::printf("buffer:                   %lld of %lld lines, %.1f MB held (bound %.1f MB)\n",
                    (long long)buffer.count(), (long long)buffer.capacity(), megabytes(double(buffer.bytes())),
                    megabytes(double(buffer.maxBytes())));
        std::printf("peak resident size:       %.1f MB (%.1f MB before the run)\n", megabytes(peakResident),
                    megabytes(residentBefore));
        std::printf("output store with WAL:    %.1f MB (size cap %.1f MB)\n", megabytes(storeBytes),
                    megabytes(double(OutputStore::sizeLimitBytes)));
        std::printf("writer:                   %lld lines stored, %lld dropped, %lld drop notice(s) stored\n",
                    run ? (long long)run->lineCount : (long long)stored.lines,
                    writer ? (long long)writer->droppedLines() : -1LL, (long long)stored.dropNotices);
        if (!run || entry->status() != ProcessStatus::stopped()) exitCode = 1;
        if (buffer.bytes() > buffer.maxBytes()) exitCode = 1;
    }
    return exitCode;
}
