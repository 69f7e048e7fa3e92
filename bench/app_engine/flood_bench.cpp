// A saved command prints N lines of 80 characters as fast as it can, with capture on. Measures the lines
// per second through intake into the ring buffer and the writer, the longest stall of the event loop
// (a 10 ms timer measuring its own lateness), what the writer stored and dropped, and the resident
// memory that a full 100000-line buffer costs. Fails when a buffered line of the command was cut in two.
//
//   app_engine_flood_bench [lines]      (default 1000000)
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "bench/support/LoopLateness.h"
#include "bench/support/MemorySize.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"

using namespace runyard;
using bench::megabytes;
using bench::residentBytes;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bench::BenchTree tree("engine-bench");
    const fs::path& root = tree.root;

    QCoreApplication app(argc, argv);
    int exitCode = 0;
    {
        bench::BenchEngine engine(root, 100000);
        ProcessManager& manager = engine.manager;
        const auto& store = engine.store;

        CommandConfig config;
        config.name = "flood";
        config.command = "yes \"$(printf '%080d' 0)\" | head -n " + std::to_string(lines);
        config.workingDirectory = (root / "work").string();
        engine.saveOnly(config);

        // The event loop's lateness: a 10 ms timer that measures how late each tick comes.
        bench::LoopLateness probe(10);

        const uint64_t residentBefore = residentBytes();
        QElapsedTimer clock;
        clock.start();
        probe.start();
        auto entry = manager.start(config);
        auto writer = manager.outputWriter(entry->id());
        engine.waitUntilEnded(entry);
        const double seconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        const uint64_t residentFull = residentBytes();

        manager.executor().waitForIdle();
        const auto run = store->run(entry->id().toString());
        const int64_t notices = engine.storedLines(entry).dropNotices;

        // Lines of the command cut in two (a piece shorter than its 80 characters): a line written in
        // pieces must stay one line wherever a read or a hand-over boundary falls.
        int64_t splitLines = 0, commandLines = 0;
        for (const OutputLine& line : entry->outputBuffer()) {
            if (line.text.empty() || line.text.find_first_not_of('0') != std::string::npos) continue;
            ++commandLines;
            if (line.text.size() != 80) ++splitLines;
        }

        // Lines appended minus the engine's own (header, rule, summary).
        const int64_t appended = entry->outputAppendCount();
        std::printf("lines printed:            %ld (80 characters each)\n", lines);
        std::printf("lines appended:           %lld in %.2f s = %.0f lines/s\n", (long long)appended, seconds,
                    appended / seconds);
        std::printf("status:                   %s\n", entry->status().displayText().c_str());
        std::printf(
            "longest event-loop stall: %lld ms (10 ms timer lateness), ending %.2f s after the start\n",
            (long long)probe.worst(), probe.worstAt() / 1000.0);
        std::printf("buffer:                   %lld of %lld lines\n",
                    (long long)entry->outputBuffer().count(), (long long)entry->outputBuffer().capacity());
        std::printf("lines cut in two:         %lld of the %lld buffered lines of the command\n",
                    (long long)splitLines, (long long)commandLines);
        std::printf("resident memory:          %.1f MB before, %.1f MB with the full buffer (+%.1f MB)\n",
                    megabytes(residentBefore), megabytes(residentFull),
                    megabytes(residentFull - residentBefore));
        std::printf(
            "writer:                   %lld lines stored (the store keeps the newest 100000 of a run), "
            "%lld dropped over the whole run (the writer's running total), %lld drop notice(s) among the "
            "stored lines, %lld passed over (the per-run cap would have deleted them)\n",
            run ? (long long)run->lineCount : -1LL, writer ? (long long)writer->droppedLines() : -1LL,
            (long long)notices, writer ? (long long)writer->passedOverLines() : -1LL);
        // The stored lines of the command are its newest, one after another.
        const auto stored = store->lines(entry->id().toString());
        int64_t storedCommandLines = 0, outOfLine = 0, previousSeq = 0;
        for (const auto& line : stored) {
            if (previousSeq != 0 && line.seq != previousSeq + 1) ++outOfLine;
            previousSeq = line.seq;
            storedCommandLines += line.stream == "out";
        }
        // Printed = stored + trimmed by the cap (every line below the lowest stored one) + dropped.
        const int64_t dropped = writer ? writer->droppedLines() : 0;
        std::printf("stored lines of the command: %lld, numbers not following the one before: %lld; "
                    "trimmed by the per-run cap: %lld (printed less stored less dropped)\n",
                    (long long)storedCommandLines, (long long)outOfLine,
                    (long long)(lines - storedCommandLines - dropped));
        // What holding the buffer costs once the writer's batches are gone and freed memory is returned.
        writer.reset();
        ::malloc_trim(0);
        const uint64_t residentHeld = residentBytes();
        std::printf("resident memory held:     %.1f MB after the run with the buffer full (+%.1f MB over the "
                    "start)\n",
                    megabytes(residentHeld), megabytes(residentHeld - residentBefore));
        std::printf(
            "per buffered line:        %zu bytes of slot + the text (80 characters: %zu bytes of heap)\n",
            sizeof(OutputLine),
            ::malloc_usable_size(const_cast<char*>(entry->outputBuffer()[0].text.data())) + 16);
        entry->clearOutput();
        ::malloc_trim(0);
        const uint64_t residentCleared = residentBytes();
        std::printf(
            "buffer's own share:       %.1f MB (resident memory given back when its lines are cleared)\n",
            megabytes(residentHeld - residentCleared));
        if (!run || entry->status() != ProcessStatus::stopped() || splitLines > 0) exitCode = 1;
    }
    return exitCode;
}
