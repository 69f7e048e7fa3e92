// The real app shell with the palette and the editor wired in as the main window hosts them, over a
// small catalogue in a temporary home: opens the palette (typing a query, moving the highlight), then
// the editor, and saves pictures of the main window to the folder given as the first argument.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "Runyard/app/AppShell.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/design/AppStyle.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/palette/CommandPaletteView.h"

using namespace runyard;

// Sets the environment first, since Qt and the shell must already see the temporary folder when
// they start, then hands the shell two factories that build the palette and the editor. From there
// it drives the program through the shared AppState and through key presses, never by calling a
// factory itself. Each wait runs the event loop, so the window can react before the next picture
// or widget lookup. The palette and editor are found as children of the main window, and a picture
// is skipped when its widget is absent.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: palette_app_preview <folder for the pictures>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    // Each variable's name doubles as its folder name, so the home folder becomes <temporary>/HOME
    // and "~/projects/web" falls on the path created below.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, (home.path() + "/" + name).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    QDir().mkpath(home.path() + "/run");
    QDir().mkpath(home.path() + "/HOME/projects/web");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    design::applyAppStyle(app);

    ShellOptions options;
    options.views.palette = [](AppState& s, QWidget* host) -> QWidget* { return new CommandPaletteView(s, host); };
    options.views.editor = [](AppState& s, std::optional<CommandConfig> c, QWidget* parent) -> QDialog* {
        return new CommandEditorView(s, std::move(c), parent);
    };
    AppShell shell(std::move(options));
    shell.start();
    QTest::qWait(800);

    AppState& state = shell.state();
    const char* commands[][2] = {{"Web server", "npm run dev"},        {"API", "python3 manage.py runserver"},
                                 {"Database", "postgres -D ./data"},   {"Worker", "cargo watch -x run"},
                                 {"Cache", "redis-server"},            {"Docs", "hugo server -D"}};
    for (const auto& c : commands) {
        CommandConfig config;
        config.name = c[0];
        config.command = c[1];
        config.workingDirectory = "~/projects/web";
        state.saveCommand(config);
        QTest::qWait(20);
    }
    state.recordAdHocHistory("docker compose up -d", "~");
    state.recordAdHocHistory("git log --oneline -20", "~/projects/web");

    MainWindow& window = shell.mainWindow();
    window.resize(1100, 720);
    window.show();
    window.raise();
    window.activateWindow();
    QTest::qWait(500);

    state.setSearchQuery({});
    // Only the state changes here; the view is looked up after the wait.
    state.setCommandPaletteVisible(true);
    QTest::qWait(400);
    window.grab().save(out + "/app-palette-open.png");
    auto* palette = window.findChild<CommandPaletteView*>();
    if (palette) {
        QTest::keyClicks(palette->searchField(), "serv");
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        QTest::qWait(400);
        window.grab().save(out + "/app-palette-query.png");
        QTest::keyClick(palette->searchField(), Qt::Key_Tab); // edit the highlighted command
    }
    // Gives the editor time to appear after Tab; if none is found, the run still ends normally
    // with the earlier pictures.
    QTest::qWait(800);
    if (auto* editor = window.findChild<CommandEditorView*>()) {
        editor->grab().save(out + "/app-editor.png");
        std::printf("editor open: %s\n", qPrintable(editor->windowTitle()));
    }
    std::printf("pictures in %s\n", qPrintable(out));
    // _Exit does not flush stdio, so without this the printed lines could be lost when stdout is a
    // pipe or a file.
    std::fflush(stdout);
    // The value is in milliseconds: 5000 keeps the window responsive for five seconds, and text
    // that is not a number counts as 0.
    if (qEnvironmentVariableIsSet("PREVIEW_HOLD")) QTest::qWait(qEnvironmentVariableIntValue("PREVIEW_HOLD"));
    std::_Exit(0);
}
