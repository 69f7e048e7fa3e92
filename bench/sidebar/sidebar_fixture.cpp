// A populated sidebar in a window of its own, for looking at: separators with and without symbols,
// saved entries in every status (one selected), ad-hoc entries under their divider, and a hovered row.
// Usage: sidebar_fixture [seconds]   (default 10; then it quits). Use under Xvfb for screenshots.
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "Runyard/design/AppStyle.h"
#include "Runyard/sidebar/SidebarListModel.h"
#include "Runyard/sidebar/SidebarListView.h"
#include "Runyard/sidebar/SidebarView.h"
#include "bench/sidebar/SidebarBenchFixture.h"

using namespace runyard;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    design::applyAppStyle(app);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

    bench::SidebarFixture fixture;
    fixture.separator("Web", "globe");
    auto web = fixture.saved("Frontend", "npm run dev", ProcessStatus::running());
    fixture.saved("API server", "uvicorn app:main --reload", ProcessStatus::running());
    fixture.saved("Docs <b>preview</b>", "hugo server", ProcessStatus::stopped());
    fixture.separator("Data", "server.rack");
    fixture.saved("Postgres", "postgres -D /usr/local/var/postgres", ProcessStatus::running());
    fixture.saved("Cache", "redis-server", ProcessStatus::crashed(3));
    fixture.saved("Search index", "./bin/indexer --watch", ProcessStatus::restarting(4));
    fixture.separator("Tools");
    fixture.saved("Worker", "go run ./cmd/worker", ProcessStatus::starting());
    fixture.saved("A very long name of a background job that never ends", "make watch", ProcessStatus::stopped());
    fixture.adHoc("tail -f /var/log/syslog", ProcessStatus::running());
    fixture.adHoc("python3 -m http.server 8000", ProcessStatus::stopped());
    fixture.state.setSelectedProcessId(web->id());

    SidebarView view(fixture.state);
    view.setWindowTitle("Sidebar");
    view.resize(280, 560);
    view.move(0, 0);
    view.show();

    // The pointer over the "Cache" row, so its hover buttons show.
    QTimer::singleShot(300, &view, [&] {
        auto* list = view.list();
        const int row = list->listModel().rowOf(fixture.state.runningProcesses()[4]->id());
        const QPoint pos = list->visualRect(list->listModel().index(row)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), list->viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
