// The detail pane under a flood: a saved command prints N lines of 80 characters (one in five
// coloured) as fast as it can, with the detail column shown at 1400 x 900 and following the output.
// Measures the event loop's stalls (a 10 ms timer's lateness: worst and 99th percentile), the lines
// per second through intake, the longest time between two repaints, the view's synchronisation and
// paint times; then the same with the find bar open on a query with thousands of matches; then a full
// render of 100 000 and 500 000 lines, switching to a cached process, search passes over 100 000
// lines, and the view's memory per 100 000 lines.
//
//   detail_flood_bench [lines]      (default 1000000; run offscreen or under xvfb-run)
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runyard/design/AppStyle.h"
#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/search/OutputMatcher.h"
#include "Runyard/detail/search/OutputSearchDriver.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "bench/support/LoopLateness.h"
#include "bench/support/MemorySize.h"
#include "shared/runtime/OutputStore.h"

using namespace runyard;
using bench::megabytes;
namespace fs = std::filesystem;

namespace {

// Megabytes from one resident size to a later one (negative when memory was given back).
double growth(uint64_t from, uint64_t to) {
    return (double(to) - double(from)) / (1024.0 * 1024.0);
}
double ms(qint64 nanos) {
    return nanos / 1e6;
}

// Watches the event loop (a 10 ms timer's lateness) and the repaints while a flood runs.
struct LoopProbe : QObject {
    bench::LoopLateness loop{10};
    qint64 lastPaint = -1;
    qint64 worstPaintGap = 0;
    bool flowing = false;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && flowing) {
            const qint64 now = loop.elapsed();
            if (lastPaint >= 0) worstPaintGap = std::max(worstPaintGap, now - lastPaint);
            lastPaint = now;
        }
        return false;
    }
};

struct FloodResult {
    double seconds = 0;
    int64_t appended = 0;
    qint64 worstStall = 0, p99Stall = 0, worstPaintGap = 0;
    OutputTextView::Timings timings;
};

FloodResult flood(AppState& state, ProcessManager& manager, const CommandConfig& config,
                  ProcessDetailView& view, const QString& query) {
    FloodResult result;
    LoopProbe probe;
    view.output()->viewport()->installEventFilter(&probe);
    const OutputTextView::Timings before = view.output()->timings();
    QElapsedTimer clock;
    int64_t appendedBefore = 0;
    for (const auto& existing : state.runningProcesses())
        if (existing->commandConfigId() == config.id) appendedBefore = existing->outputAppendCount();
    probe.loop.start();
    clock.start();
    auto entry = manager.start(config);
    if (!query.isEmpty()) {
        entry->searchState().setSearchVisible(true);
        entry->searchState().setSearchText(query);
    }
    probe.flowing = true;
    bench::BenchEngine::waitUntilEnded(entry);
    result.seconds = clock.nsecsElapsed() / 1e9;
    probe.flowing = false;
    probe.loop.stop();
    result.appended = entry->outputAppendCount() - appendedBefore;
    result.worstStall = probe.loop.worst();
    result.p99Stall = probe.loop.percentile99();
    result.worstPaintGap = probe.worstPaintGap;
    const OutputTextView::Timings& after = view.output()->timings();
    result.timings.syncs = after.syncs - before.syncs;
    result.timings.syncNanos = after.syncNanos - before.syncNanos;
    result.timings.worstSyncNanos = after.worstSyncNanos;
    result.timings.paints = after.paints - before.paints;
    result.timings.paintNanos = after.paintNanos - before.paintNanos;
    result.timings.worstPaintNanos = after.worstPaintNanos;
    result.timings.fullRenders = after.fullRenders - before.fullRenders;
    view.output()->viewport()->removeEventFilter(&probe);
    return result;
}

void report(const char* title, const FloodResult& r, size_t matches) {
    std::printf("%s\n", title);
    std::printf("  lines appended:        %lld in %.2f s = %.0f lines/s\n", (long long)r.appended, r.seconds,
                r.appended / r.seconds);
    std::printf("  event-loop stall:      worst %lld ms, p99 %lld ms (10 ms timer lateness)\n",
                (long long)r.worstStall, (long long)r.p99Stall);
    std::printf("  longest repaint gap:   %lld ms\n", (long long)r.worstPaintGap);
    std::printf("  synchronisations:      %lld, mean %.2f ms, worst %.2f ms, full renders %lld\n",
                (long long)r.timings.syncs, r.timings.syncs ? ms(r.timings.syncNanos) / r.timings.syncs : 0,
                ms(r.timings.worstSyncNanos), (long long)r.timings.fullRenders);
    std::printf("  paints:                %lld, mean %.2f ms, worst %.2f ms\n", (long long)r.timings.paints,
                r.timings.paints ? ms(r.timings.paintNanos) / r.timings.paints : 0, ms(r.timings.worstPaintNanos));
    if (matches) std::printf("  matches at the end:    %zu\n", matches);
}

RunningProcessPtr filledEntry(AppState& state, const std::string& name, int64_t lines) {
    RunningProcess::Settings settings;
    settings.id = platform::Uuid::random();
    settings.name = name;
    settings.commandText = name;
    settings.status = ProcessStatus::stopped();
    settings.bufferCapacity = lines;
    auto entry = RunningProcess::create(settings);
    char text[128];
    for (int64_t i = 0; i < lines; ++i) {
        if (i % 5 == 0) std::snprintf(text, sizeof text, "\x1b[32m%078lld\x1b[0m", (long long)i);
        else std::snprintf(text, sizeof text, "%080lld", (long long)i);
        entry->appendLine(text, false);
    }
    state.modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
    return entry;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bench::BenchTree tree("detail-bench");
    const fs::path& root = tree.root;

    QApplication app(argc, argv);
    design::applyAppStyle(app);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    {
        bench::BenchEngine engine(root, 100000);
        AppState& state = engine.state;
        ProcessManager& manager = engine.manager;

        ProcessDetailView view(state);
        view.resize(1400, 900);
        view.show();
        // The window's first appearance (mapping it, its first paint reaching the display server) is
        // not part of a flood: let it settle, as it has long before a user starts a command.
        QElapsedTimer appearing;
        appearing.start();
        while (appearing.elapsed() < 500)
            app.processEvents(QEventLoop::AllEvents, 50);

        CommandConfig config;
        config.name = "flood";
        config.command = "awk 'BEGIN { for (i = 0; i < " + std::to_string(lines) +
                         "; i++) { if (i % 5 == 0) printf \"\\033[32m%078d\\033[0m\\n\", i; "
                         "else printf \"%080d\\n\", i } }'";
        config.workingDirectory = (root / "work").string();
        engine.saveOnly(config);

        const FloodResult plain = flood(state, manager, config, view, {});
        report("flood, following the output:", plain, 0);
        auto flooded = state.selectedProcess();
        const QString query = QStringLiteral("42");
        const FloodResult searching = flood(state, manager, config, view, query);
        // Let the last pass land.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            app.processEvents(QEventLoop::AllEvents, 50);
        std::printf("(output view %s, %d x %d)\n", view.output()->isVisible() ? "visible" : "hidden",
                    view.output()->viewport()->width(), view.output()->viewport()->height());
        report("flood again, find bar open on \"42\":", searching,
               flooded ? flooded->searchState().matches().size() : 0);

        // Full renders: the first showing of a process whose buffer is full.
        for (int64_t count : {int64_t(100000), int64_t(500000)}) {
            auto entry = filledEntry(state, "full-" + std::to_string(count), count);
            const qint64 renders = view.output()->timings().fullRenders;
            QElapsedTimer clock;
            clock.start();
            state.setSelectedProcessId(entry->id());
            view.output()->viewport()->repaint();
            const qint64 shown = clock.nsecsElapsed();
            std::printf("full render of %lld lines: %.1f ms (%lld render); shown and painted after %.1f ms\n",
                        (long long)count, ms(view.output()->timings().worstFullRenderNanos),
                        (long long)(view.output()->timings().fullRenders - renders), ms(shown));
        }

        // Switching between two cached processes.
        auto a = filledEntry(state, "switch-a", 100000);
        auto b = filledEntry(state, "switch-b", 100000);
        state.setSelectedProcessId(a->id());
        app.processEvents();
        state.setSelectedProcessId(b->id());
        app.processEvents();
        QElapsedTimer switchClock;
        switchClock.start();
        state.setSelectedProcessId(a->id());
        view.output()->viewport()->repaint();
        std::printf("switch to a cached process of 100000 lines and paint: %.2f ms\n", ms(switchClock.nsecsElapsed()));

        // Search over 100 000 lines: the main thread's snapshot, then the worker's part.
        OutputTextEntry* cached = view.output()->entry();
        QElapsedTimer searchClock;
        searchClock.start();
        OutputTextSnapshot snapshot = cached->snapshot();
        const qint64 snapshotNanos = searchClock.nsecsElapsed();
        // The first pass over these chunks converts their coloured and non-ASCII lines once; later
        // passes only join the chunks' texts.
        searchClock.restart();
        const QString firstText = snapshot.displayedText();
        const qint64 firstTextNanos = searchClock.nsecsElapsed();
        // As the worker does: into a text that keeps its room from one pass to the next.
        std::vector<qint64> joinNanos;
        QString again;
        for (int i = 0; i < 5; ++i) {
            searchClock.restart();
            snapshot.displayedText(again);
            joinNanos.push_back(searchClock.nsecsElapsed());
            if (again != firstText) std::printf("  (joined text differs from the first)\n");
        }
        std::sort(joinNanos.begin(), joinNanos.end());
        const QString& text = firstText;
        std::printf("search, 100000 lines (%lld characters): snapshot on the main thread %.3f ms; "
                    "displayed text on the worker: first pass %.1f ms (converts and caches, fresh memory), "
                    "later passes median %.1f ms (worst %.1f)\n",
                    (long long)text.size(), ms(snapshotNanos), ms(firstTextNanos), ms(joinNanos[2]),
                    ms(joinNanos.back()));
        struct Query {
            const char* label;
            OutputMatcher::Query query;
        };
        const Query queries[] = {
            {"plain \"4242\"", {"4242", false, false}},
            {"plain \"42\"", {"42", false, false}},
            {"plain, no match", {"zebra", false, false}},
            {"regex \\d{3}42\\b", {"\\d{3}42\\b", false, true}},
            {"regex 1[0-9]+7", {"1[0-9]+7", false, true}},
            {"regex, no match: x\\d+", {"x\\d+", false, true}},
            {"regex (\\w+\\s?)+$ (budget)", {"(\\w+\\s?)+$", false, true}},
        };
        for (const Query& q : queries) {
            // A whole later pass: joining the cached texts, then matching (median of 3).
            std::vector<qint64> passes;
            std::vector<qint64> matching;
            OutputMatchResult result;
            for (int i = 0; i < (q.query.regex && q.query.text.contains('(') ? 1 : 3); ++i) {
                searchClock.restart();
                snapshot.displayedText(again);
                const qint64 joinedAt = searchClock.nsecsElapsed();
                result = OutputMatcher::find(again, q.query);
                passes.push_back(searchClock.nsecsElapsed());
                matching.push_back(searchClock.nsecsElapsed() - joinedAt);
            }
            std::sort(passes.begin(), passes.end());
            std::sort(matching.begin(), matching.end());
            std::printf("  %-32s pass %8.1f ms (matching %.1f ms), %zu matches%s\n", q.label,
                        ms(passes[passes.size() / 2]), ms(matching[matching.size() / 2]), result.matches.size(),
                        result.succeeded() ? "" : " (failed: too slow)");
        }

        // Memory: the cached text of 100 000 lines (and what a full render allocates).
        ::malloc_trim(0);
        ::malloc_trim(0);
        const uint64_t before = bench::residentBytes();
        auto entry = filledEntry(state, "memory", 100000);
        ::malloc_trim(0);
        const uint64_t withBuffer = bench::residentBytes();
        state.setSelectedProcessId(entry->id());
        view.output()->viewport()->repaint();
        ::malloc_trim(0);
        const uint64_t withView = bench::residentBytes();
        std::printf("memory, 100000 lines: engine buffer +%.1f MB; view on top +%.1f MB (cached chunks %.1f MB)\n",
                    growth(before, withBuffer), growth(withBuffer, withView),
                    megabytes(uint64_t(view.output()->entry()->heldBytes())));
        // After a search pass the chunks also keep their converted lines' text.
        again = QString();
        { (void)view.output()->entry()->snapshot().displayedText(); }
        ::malloc_trim(0);
        const uint64_t withSearch = bench::residentBytes();
        std::printf("memory after a search pass: view on top +%.1f MB (cached chunks with search text %.1f MB)\n",
                    growth(withBuffer, withSearch),
                    megabytes(uint64_t(view.output()->entry()->heldBytes())));
    }
    return 0;
}
