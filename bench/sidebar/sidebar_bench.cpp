// Main-thread cost of the sidebar with 500 stopped saved entries, 50 separators and 20 ad-hoc entries:
//   first build and paint; rebuild after an order change; full repaint of the visible list (and of a
//   stock QListView + QStandardItemModel of 500 items, same size); a status change (one row, no reset);
//   hover and drag-move events; uncached detection; a row's context menu with Choose Icon; header tick.
// Usage: sidebar_bench [passes]   (default 40). Offscreen; prints the median and the worst of each.
// With SIDEBAR_BENCH_PARTS set it also prints the one-time costs inside the first build.
#include <QApplication>
#include <QDragMoveEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Runyard/design/AppStyle.h"
#include "Runyard/design/CommandTypeDetection.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/sidebar/SidebarListModel.h"
#include "Runyard/sidebar/SidebarListView.h"
#include "Runyard/sidebar/SidebarView.h"
#include "bench/sidebar/SidebarBenchFixture.h"
#include "bench/support/Samples.h"

using namespace runyard;
using namespace runyard::bench;

namespace {

const char* commands[] = {"npm run dev", "python manage.py runserver", "docker compose up", "redis-server",
                          "cargo watch -x run", "go run ./cmd/api", "uvicorn app:main --reload",
                          "postgres -D /usr/local/var/postgres", "make watch", "./bin/worker --queue default"};

void fill(bench::SidebarFixture& fixture) {
    int entry = 0;
    for (int group = 0; group < 50; ++group) {
        fixture.separator("Group " + std::to_string(group), group % 2 ? std::optional<std::string>("folder") : std::nullopt);
        for (int i = 0; i < 10; ++i, ++entry)
            fixture.saved("service " + std::to_string(entry), commands[entry % 10], ProcessStatus::stopped());
    }
    for (int i = 0; i < 20; ++i)
        fixture.adHoc(std::string(commands[i % 10]) + " #" + std::to_string(i), ProcessStatus::stopped());
}

void flush() {
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int passes = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
    QApplication app(argc, argv);
    design::applyAppStyle(app);

    bench::SidebarFixture fixture;
    fill(fixture);
    AppState& state = fixture.state;
    std::printf("sidebar: %zu entries, %zu separators, %zu rows shown\n", state.runningProcesses().size(),
                state.sidebarSeparators().size(), state.sidebarItems().size() + 1);

    // 1. First build and paint (fresh views). The application's own first paint (font database, style)
    //    is measured apart, with a plain label: every window pays it once, whatever it shows.
    {
        auto start = Clock::now();
        QLabel label("Commands");
        label.grab();
        std::printf("%-58s once     %8.3f ms\n", "the application's first paint (a plain label)", millisecondsSince(start));
        if (qEnvironmentVariableIsSet("SIDEBAR_BENCH_PARTS")) {
            start = Clock::now();
            design::detectCommandType(QString("npm run dev"));
            std::printf("%-58s once     %8.3f ms\n", "  first detection (patterns compiled)", millisecondsSince(start));
            start = Clock::now();
            design::glyphPixmap("play.fill", 12, Qt::green);
            std::printf("%-58s once     %8.3f ms\n", "  first glyph", millisecondsSince(start));
        }
        std::vector<double> samples;
        for (int i = 0; i < std::min(passes, 15); ++i) {
            const auto began = Clock::now();
            SidebarView view(state);
            const double built = millisecondsSince(began);
            view.resize(280, 900);
            view.show();
            const double shown = millisecondsSince(began);
            view.grab();
            samples.push_back(millisecondsSince(began));
            if (i == 0 && qEnvironmentVariableIsSet("SIDEBAR_BENCH_PARTS"))
                std::printf("  first view: built %.3f ms, shown %.3f ms, painted %.3f ms\n", built, shown,
                            samples.back());
        }
        std::printf("%-58s first    %8.3f ms\n", "first build and paint (the very first view)", samples.front());
        samples.erase(samples.begin());
        report("build and paint of the sidebar", summarize(samples), "<= 50 ms");
    }

    SidebarView view(state);
    view.resize(280, 900);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "warning: the wait timed out; the numbers that follow may be off\n");
    flush();
    auto& list = *view.list();
    auto& model = list.listModel();

    // 2. Rebuild after an order change: two rows swap places (the state's change, the model's rebuild
    //    with group facts, the view's reset); then the relayout and repaint that follow.
    {
        std::vector<double> rebuild, relayout;
        for (int i = 0; i < passes; ++i) {
            auto order = state.sidebarItemOrder();
            std::swap(order[1 + (i % 40)], order[2 + (i % 40)]);
            auto start = Clock::now();
            state.setSidebarItemOrder(std::move(order));
            rebuild.push_back(millisecondsSince(start));
            start = Clock::now();
            list.doItemsLayout();
            list.viewport()->repaint();
            relayout.push_back(millisecondsSince(start));
        }
        report("rebuild after an order change (model + reset)", summarize(rebuild), "<= 5 ms");
        report("  then relayout and repaint of the list", summarize(relayout), "");
    }

    // 3. Full repaint of the visible list, and of a stock list of 500 items of the same size.
    {
        std::vector<double> samples;
        for (int i = 0; i < passes; ++i) {
            const auto start = Clock::now();
            list.viewport()->repaint();
            samples.push_back(millisecondsSince(start));
        }
        report("full repaint of the visible sidebar list", summarize(samples), "<= 4 ms");

        QStandardItemModel stockModel;
        const QIcon icon = design::glyphIcon("terminal.fill", Qt::gray);
        for (int i = 0; i < 500; ++i)
            stockModel.appendRow(new QStandardItem(icon, QString("service %1").arg(i)));
        QListView stock;
        stock.setModel(&stockModel);
        stock.resize(list.viewport()->size());
        stock.show();
        if (!QTest::qWaitForWindowExposed(&stock))
            std::fprintf(stderr, "warning: the wait timed out; the numbers that follow may be off\n");
        flush();
        samples.clear();
        for (int i = 0; i < passes; ++i) {
            const auto start = Clock::now();
            stock.viewport()->repaint();
            samples.push_back(millisecondsSince(start));
        }
        report("  stock QListView + QStandardItemModel (500 items)", summarize(samples), "comparison");
    }

    // 4. A status change: one row repainted, no reset.
    {
        const int resets = model.resetCount();
        int repaintedRows = 0;
        auto connection = QObject::connect(&model, &QAbstractItemModel::dataChanged,
                                           [&](const QModelIndex& from, const QModelIndex& to) {
                                               repaintedRows += to.row() - from.row() + 1;
                                           });
        std::vector<double> samples;
        const auto entry = state.runningProcesses()[3];
        for (int i = 0; i < passes; ++i) {
            const auto start = Clock::now();
            entry->setStatus(i % 2 ? ProcessStatus::stopped() : ProcessStatus::crashed(1));
            flush();
            samples.push_back(millisecondsSince(start));
        }
        entry->setStatus(ProcessStatus::stopped());
        QObject::disconnect(connection);
        report("status change and its repaint", summarize(samples), "one row, no reset");
        std::printf("%-58s %d resets, %.1f rows repainted per change\n", "  model", model.resetCount() - resets,
                    double(repaintedRows) / (passes + 1));
    }

    // 5. Hover: the pointer moving from row to row (the event and the repaint it causes).
    {
        std::vector<double> samples;
        for (int i = 0; i < passes * 5; ++i) {
            const QPoint pos(120, 8 + (i % 25) * 28);
            const auto start = Clock::now();
            QMouseEvent move(QEvent::MouseMove, QPointF(pos), list.viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &move);
            flush();
            samples.push_back(millisecondsSince(start));
        }
        report("hover move to another row (event + repaint)", summarize(samples), "<= 1 ms");
    }

    // 6. Drag moving over the rows (the event and the drop line's repaint).
    {
        QMimeData data;
        data.setText(QString::fromStdString(sidebarDragID(true, state.runningProcesses()[0]->id())));
        QDragEnterEvent enter(QPoint(120, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        std::vector<double> samples;
        for (int i = 0; i < passes * 5; ++i) {
            const QPoint pos(120, 40 + (i % 25) * 28);
            const auto start = Clock::now();
            QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &move);
            flush();
            samples.push_back(millisecondsSince(start));
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(list.viewport(), &leave);
        report("drag move to another row (event + repaint)", summarize(samples), "<= 1 ms");
    }

    // 7. Detection without the cache.
    {
        std::vector<double> samples;
        const QString texts[] = {"npm run dev", "python manage.py runserver", "/usr/bin/env FOO=1 node server.js",
                                 "some-unknown-tool --flag", "docker compose up -d", "bundle exec rails s"};
        for (int i = 0; i < passes * 50; ++i) {
            const auto start = Clock::now();
            design::detectCommandTypeUncached(texts[i % 6]);
            samples.push_back(millisecondsSince(start) * 1000.0);
        }
        // The machine's own noise in the same loop: a few string scans that never allocate. A worst case
        // here as high as the detection's is the machine (interrupts, a descheduled thread), not a pattern.
        std::vector<double> control;
        volatile qsizetype sink = 0;
        for (int i = 0; i < passes * 50; ++i) {
            const auto start = Clock::now();
            for (int r = 0; r < 40; ++r) sink = sink + texts[(i + r) % 6].indexOf(QLatin1Char('z'));
            control.push_back(millisecondsSince(start) * 1000.0);
        }
        const auto noise = summarize(control);
        const auto summary = summarize(samples);
        int over = 0;
        for (double sample : samples) over += sample > 10.0 ? 1 : 0;
        std::printf("%-58s median %8.2f us  worst %8.2f us\n", "control: 40 string scans (the machine's noise)",
                    noise.median, noise.worst);
        std::printf("%-58s %d of %zu, the first %.2f us\n", "detection samples over 10 us", over, samples.size(),
                    samples.front());
        std::printf("%-58s median %8.2f us  worst %8.2f us  (goal <= 30 us)\n", "detection, uncached", summary.median,
                    summary.worst);
    }

    // 8. A saved row's context menu (with Choose Icon) built and shown, its icon submenu opened too.
    {
        std::vector<double> samples, submenu;
        const int row = model.rowOf(state.runningProcesses()[5]->id());
        for (int i = 0; i < passes; ++i) {
            auto start = Clock::now();
            QMenu* menu = list.openContextMenu(row, QPoint(300, 300));
            flush();
            samples.push_back(millisecondsSince(start));
            start = Clock::now();
            for (QAction* action : menu->actions())
                if (action->menu() && action->text() == "Choose Icon") {
                    action->menu()->popup(QPoint(500, 300));
                    flush();
                    action->menu()->close();
                }
            submenu.push_back(millisecondsSince(start));
            menu->close();
            flush();
        }
        report("context menu built and shown", summarize(samples), "<= 10 ms");
        report("  its Choose Icon submenu shown", summarize(submenu), "");
    }

    // 9. Header tick (the summary read again and shown).
    {
        for (int i = 0; i < 30; ++i)
            state.runningProcesses()[size_t(i)]->setStatus(ProcessStatus::running());
        std::vector<double> samples;
        for (int i = 0; i < passes * 10; ++i) {
            state.runningProcesses()[size_t(i % 30)]->setMemoryUsageBytes(uint64_t(1 + i) * 1024 * 1024);
            const auto start = Clock::now();
            view.refreshHeader();
            samples.push_back(millisecondsSince(start));
        }
        report("header tick", summarize(samples), "<= 0.5 ms");
    }
    return 0;
}
