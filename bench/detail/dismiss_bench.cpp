// Memory after dismissing: an entry with N lines (default 100 000) is added, shown in the detail pane
// (so the view builds its cached text), then dismissed; repeated C times (default 100). Prints the
// resident size and the heap in use after the first cycle and after every tenth, and the growth over all
// cycles once the app's own heap trim after the last dismissal has run (the program measures what the
// app itself gives back; a heap in use that stays flat while the resident size grows is the allocator's).
//
//   detail_dismiss_bench [cycles] [lines]      (run offscreen or under xvfb-run)
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Runyard/app/StartupHeap.h"
#include "Runyard/design/AppStyle.h"
#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/OutputStore.h"

using namespace runyard;
namespace fs = std::filesystem;

namespace {

double residentMegabytes() {
    return double(platform::residentMemoryBytes(::getpid()).value_or(0)) / (1024.0 * 1024.0);
}

// What the program holds on the heap (every arena), apart from what the allocator keeps free: growth
// here is the program's own; growth of the resident size beyond it is the allocator's.
double heapInUseMegabytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void settle(QApplication& app, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        app.processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
    const long lines = argc > 2 ? std::atol(argv[2]) : 100000;
    const bench::BenchTree tree("dismiss-bench");
    const fs::path& root = tree.root;

    // The allocator as the app sets it up.
    startup::limitAllocatorArenas(startup::allocatorArenas);
    QApplication app(argc, argv);
    design::applyAppStyle(app);
    std::printf("platform: %s, %d cycles of %ld lines\n", qPrintable(QGuiApplication::platformName()), cycles,
                lines);
    {
        bench::BenchEngine engine(root, lines);
        AppState& state = engine.state;
        ProcessManager& manager = engine.manager;
        ProcessDetailView view(state);
        view.resize(1400, 900);
        view.show();
        settle(app, 300);

        double first = 0;
        char text[128];
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            RunningProcess::Settings s;
            s.id = platform::Uuid::random();
            s.name = "dismiss-" + std::to_string(cycle);
            s.commandText = s.name;
            s.status = ProcessStatus::stopped();
            s.bufferCapacity = lines;
            auto entry = RunningProcess::create(s);
            for (long i = 0; i < lines; ++i) {
                std::snprintf(text, sizeof text, "line %ld of cycle %d: the quick brown fox jumps over", i, cycle);
                entry->appendLine(text, i % 7 == 0);
            }
            state.modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
            state.setSelectedProcessId(entry->id());
            view.output()->viewport()->repaint();
            settle(app, 50);
            manager.removeProcess(entry);
            entry.reset();
            settle(app, 100);
            const double now = residentMegabytes();
            if (cycle == 1) first = now;
            if (cycle == 1 || cycle % 10 == 0)
                std::printf("after cycle %3d: %.1f MB resident, %.1f MB in use on the heap\n", cycle, now,
                            heapInUseMegabytes());
        }
        // Long enough for the app's own trim after the last dismissal.
        const int settleMs = int(HeapTrimmer::quietTime.count()) + 1000;
        settle(app, settleMs);
        const double last = residentMegabytes();
        std::printf("growth from the first cycle to %.1f s after the last: %+.1f MB (goal <= 5 MB); heap in use %.1f MB\n",
                    settleMs / 1000.0, last - first, heapInUseMegabytes());
        // What a trim of the heap gives back on top tells the allocator's keeping from a leak.
        ::malloc_trim(0);
        std::printf("after malloc_trim: %+.1f MB\n", residentMegabytes() - first);
        if (std::getenv("DISMISS_BENCH_STATS")) ::malloc_stats();
    }
    return 0;
}
