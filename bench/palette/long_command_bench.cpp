// A saved command (and a name) as long as the longest command that can run (the system's limit for one
// argument, 128 KiB), and of 300 KB, the size that froze the window, met wherever the windows show it:
// the detail header with its tooltips, the palette row, the sidebar row, the editor opened on it and
// keystrokes there (the longest of five). Each step is timed from the change to the end of its
// synchronous repaint, the longest the event loop is held; prints its numbers. Each size as one word and
// as words, after a short command that warms the fonts and caches up and gives the baseline.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "Runyard/design/AppStyle.h"
#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/palette/CommandPaletteView.h"
#include "Runyard/sidebar/SidebarView.h"
#include "bench/support/BenchState.h"
#include "bench/support/BenchTree.h"
#include "shared/platform/ArgumentLimit.h"

using namespace runyard;

namespace {

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchTree tree("long-command-bench");
    QApplication app(argc, argv);
    design::applyAppStyle(app);
    bench::BenchState benchState(tree.root);
    AppState& state = benchState.state;

    // The longest command that can run (one argument of the shell, its terminating NUL aside), and 300 KB,
    // beyond it.
    const size_t limit = platform::singleArgumentLimit() - 1, large = 300 * 1024;
    const auto oneWord = [](size_t size) { return "echo " + std::string(size - 5, 'a'); };
    const auto words = [](size_t size) {
        std::string text;
        while (text.size() < size)
            text += "word ";
        text.resize(size);
        return text;
    };
    const struct {
        const char* label;
        std::string text;
    } texts[] = {{"short", "npm run dev"},          {"word, limit", oneWord(limit)}, {"words, limit", words(limit)},
                 {"word, 300 KB", oneWord(large)}, {"words, 300 KB", words(large)}};

    std::printf("%-14s %12s %12s %12s %12s %12s\n", "text", "header", "palette", "sidebar", "editor open",
                "editor key");
    for (const auto& t : texts) {
        CommandConfig command;
        command.name = t.text;
        command.command = t.text;
        command.workingDirectory = "~";
        state.setSavedCommands({command});
        RunningProcess::Settings s;
        s.id = platform::Uuid::random();
        s.commandConfigId = command.id;
        s.name = t.text;
        s.commandText = t.text;
        s.workingDirectory = "~";
        s.status = ProcessStatus::stopped();
        s.bufferCapacity = 1000;
        auto entry = RunningProcess::create(s);

        QWidget host;
        host.resize(1100, 760);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host)) std::fprintf(stderr, "warning: the window was not exposed\n");
        ProcessDetailView detail(state, &host);
        detail.setGeometry(240, 0, 860, 760);
        detail.show();
        SidebarView sidebar(state, &host);
        sidebar.setGeometry(0, 0, 240, 760);
        sidebar.show();
        QApplication::processEvents();

        const double header = timed([&] {
            state.setRunningProcesses({entry});
            state.setSelectedProcessId(entry->id());
            host.repaint();
        });
        const double sidebarRow = timed([&] { sidebar.repaint(); });
        state.setCommandPaletteVisible(true);
        palette::CommandPaletteView* palette = nullptr;
        const double paletteOpen = timed([&] {
            palette = new palette::CommandPaletteView(state, &host);
            host.repaint();
        });
        palette->closePalette();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editor::CommandEditorView* editor = nullptr;
        const double editorOpen = timed([&] {
            editor = new editor::CommandEditorView(state, command, &host);
            editor->open();
            editor->repaint();
        });
        auto* field = editor->findChild<QPlainTextEdit*>(QStringLiteral("commandField"));
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        double key = 0; // the longest of five keystrokes
        for (int i = 0; i < 5; ++i)
            key = std::max(key, timed([&] {
                               QTest::keyClick(field, Qt::Key_X);
                               editor->repaint();
                           }));
        editor->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::printf("%-14s %9.1f ms %9.1f ms %9.1f ms %9.1f ms %9.1f ms\n", t.label, header, paletteOpen, sidebarRow,
                    editorOpen, key);
        state.setRunningProcesses({});
    }
    std::printf("goal: each step <= 100 ms\n");
    return 0;
}
