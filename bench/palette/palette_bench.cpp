// The palette and the editor over a large catalogue, measured as the user meets them: each keystroke
// typed into the search field with the model update and a synchronous repaint of the window, arrow
// steps, opening and closing the palette (time and resident memory), opening the editor, typing in
// its directory field, reading a 1 MiB .env file, and adding/removing a variable among 500.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "Runyard/design/AppStyle.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/editor/EnvFileLoader.h"
#include "Runyard/editor/EnvironmentVariablesEditor.h"
#include "Runyard/editor/VariablesModel.h"
#include "Runyard/palette/CommandPaletteView.h"
#include "Runyard/palette/PaletteResults.h"
#include "bench/support/BenchState.h"
#include "bench/support/BenchTree.h"
#include "bench/support/MemorySize.h"

using namespace runyard;

namespace {

// Measures one interface action at a time: a QElapsedTimer is read into a vector of milliseconds,
// which stats() reduces and print() shows beside a goal. All sections share one AppState, filled
// by fill(), and one host window that parents the palettes and editors, so the order matters: each
// section closes what it opened before the next begins. Painting is forced with repaint() inside
// the timed span, because update() would leave it to a later event loop pass. The exit code does
// not depend on the goals.
struct Stats {
    double median = 0, p95 = 0, max = 0;
};

// Takes the samples by value, so sorting leaves the caller's order alone. The median is the upper
// middle one: 300 samples give index 150 for the median and 285 for p95. With 20 samples or fewer,
// p95 is the same as the maximum. No samples give zeros.
Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Stats s;
    if (samples.empty()) return s;
    s.median = samples[samples.size() / 2];
    s.p95 = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.95))];
    s.max = samples.back();
    return s;
}

// Reading does not stop or reset the timer; a second span on the same timer needs restart().
double ms(QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The goal is only printed text; nothing compares it with the numbers.
void print(const char* what, const Stats& s, const char* goal) {
    std::printf("%-46s median %7.3f ms  p95 %7.3f ms  max %7.3f ms   (goal %s)\n", what, s.median, s.p95, s.max, goal);
}

const char* commandTexts[] = {"npm run dev", "python3 manage.py runserver", "docker compose up", "cargo watch -x run",
                              "go run ./cmd/server", "redis-server", "bundle exec rails s", "make watch",
                              "uvicorn app:app --reload", "postgres -D data"};

// Replaces the saved commands, the history and the running processes as a whole, so it can be
// called again to restore the catalogue after a section has changed it.
void fill(AppState& state) {
    std::vector<CommandConfig> commands;
    const auto now = platform::now();
    for (int i = 0; i < 1000; ++i) {
        CommandConfig c;
        // Names cycle through three suffixes and commands through ten texts, so a query such as
        // "web" matches many rows but not all: row 3 is "Service 3 api" running "cargo watch -x
        // run --port 3003".
        c.name = "Service " + std::to_string(i) + (i % 3 == 0 ? " api" : i % 3 == 1 ? " worker" : " web");
        c.command = std::string(commandTexts[i % 10]) + " --port " + std::to_string(3000 + i);
        c.workingDirectory = "~/projects/service-" + std::to_string(i);
        c.environmentVariables = {{"PORT", std::to_string(3000 + i)}, {"NODE_ENV", "development"}, {"LOG_LEVEL", "debug"}};
        // Row 0 is the newest and each later row is 37 seconds older, so no two rows share a
        // creation time.
        c.createdAt = now - std::chrono::seconds(i * 37);
        commands.push_back(c);
    }
    state.setSavedCommands(commands);
    std::vector<AdHocHistoryEntry> history;
    for (int i = 0; i < 100; ++i) {
        AdHocHistoryEntry e;
        e.id = platform::Uuid::random();
        e.command = "npm test -- --grep case" + std::to_string(i);
        e.workingDirectory = i % 2 ? "~" : "~/projects/web";
        e.createdAt = now - std::chrono::minutes(i * 13);
        e.lastRunAt = e.createdAt;
        history.push_back(e);
    }
    state.setAdHocHistory(history);
    std::vector<RunningProcessPtr> live;
    for (int i = 0; i < 50; ++i) {
        RunningProcess::Settings settings;
        settings.id = platform::Uuid::random();
        // Takes every seventh command, so the 50 processes belong to different commands; the
        // highest index is 49 * 7 = 343, well inside the 1000 rows.
        settings.commandConfigId = commands[size_t(i * 7)].id;
        settings.name = commands[size_t(i * 7)].name;
        settings.commandText = commands[size_t(i * 7)].command;
        settings.workingDirectory = "~";
        // Odd rows run and even ones are stopped, 25 of each; no real process is started here.
        settings.status = i % 2 ? ProcessStatus::running() : ProcessStatus::stopped();
        settings.bufferCapacity = 1000;
        live.push_back(RunningProcess::create(settings));
    }
    state.setRunningProcesses(live);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value set
    // outside wins, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchTree tree("palette-bench");
    // Fixes the default locale so that the machine's own settings do not change locale-dependent
    // formatting between runs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    design::applyAppStyle(app);

    bench::BenchState benchState(tree.root);
    AppState& state = benchState.state;
    fill(state);

    // Declared after benchState, so it is destroyed first, along with any child views that still
    // refer to the state.
    QWidget host;
    host.resize(1100, 760);
    host.show();
    // A widget has keyboard focus only in the active window, and the wait for the search field
    // below depends on that.
    QApplication::setActiveWindow(&host);
    if (!QTest::qWaitForWindowExposed(&host))
        std::fprintf(stderr, "warning: the wait timed out; the numbers that follow may be off\n");

    // When the variable is unset or empty, every picture step below is skipped.
    const QString screenshots = qEnvironmentVariable("RUNYARD_SCREENSHOT_DIR");

    // Filter alone.
    {
        // The queries grow as a user would type them; "zzz" uses a letter found in no filled
        // command or history entry, which covers a search without matches. Eleven queries over 20
        // rounds give 220 samples.
        const QStringList queries{"s", "se", "ser", "serv", "servi", "servic", "service", "service 1", "npm", "web", "zzz"};
        std::vector<double> samples;
        for (int round = 0; round < 20; ++round)
            for (const QString& q : queries) {
                QElapsedTimer t;
                t.start();
                const auto results = palette::computePaletteResults(state, q);
                // The sample is taken while the results are still alive, so freeing them is not
                // counted.
                samples.push_back(ms(t));
                (void)results;
            }
        print("filter (results of one query)", stats(samples), "<= 1 ms");
    }

    // Opening the palette, and its memory.
    std::vector<double> openings;
    const double rssBefore = bench::megabytes(double(bench::residentBytes()));
    double rssOpen = 0, rssSecondClosed = 0, rssSecondOpen = 0;
    for (int cycle = 0; cycle < 101; ++cycle) {
        // Cycle 0 pays the one-time costs, so memory is read again around the second opening,
        // where the difference comes closer to the palette alone.
        if (cycle == 1) rssSecondClosed = bench::megabytes(double(bench::residentBytes()));
        state.setCommandPaletteVisible(true);
        QElapsedTimer t;
        // Started after the visibility change, so the sample holds only building the view and
        // painting the window.
        t.start();
        auto* palette = new palette::CommandPaletteView(state, &host);
        host.repaint();
        openings.push_back(ms(t));
        if (cycle == 0) rssOpen = bench::megabytes(double(bench::residentBytes()));
        if (cycle == 1) rssSecondOpen = bench::megabytes(double(bench::residentBytes()));
        palette->closePalette();
        // Objects handed to deleteLater() are freed only when such events are delivered. No event
        // loop runs between cycles, so they are delivered by hand; otherwise closed views could
        // pile up and distort the memory figures.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (cycle == 0) QApplication::processEvents();
    }
    const double rssAfter = bench::megabytes(double(bench::residentBytes()));
    print("open palette (build + first paint)", stats(openings), "<= 50 ms");
    // The last figure compares the state after the final close with the moment the first palette
    // was open, so it can be negative.
    std::printf("%-46s %+.1f MB on first open (with one-time fonts, glyphs, ICU); %+.1f MB while open later; "
                "%+.1f MB after 100 more open/close cycles (goals <= 5 MB, < 2 MB)\n",
                "palette resident memory", rssOpen - rssBefore, rssSecondOpen - rssSecondClosed, rssAfter - rssOpen);

    // Keystrokes and arrow steps in an open palette.
    state.setCommandPaletteVisible(true);
    // This one view serves the keystroke, arrow and picture steps, and stays open until
    // closePalette() below.
    auto* palette = new palette::CommandPaletteView(state, &host);
    if (!QTest::qWaitFor([&] { return palette->searchField()->hasFocus(); }, 2000))
        std::fprintf(stderr, "warning: the wait timed out; the numbers that follow may be off\n");
    std::vector<double> keystrokes;
    const QString typed = "service 12";
    // Each round types ten characters and then deletes all ten, so every round starts from an
    // empty field. That makes 15 * 20 = 300 samples, growing and shrinking queries alike.
    for (int round = 0; round < 15; ++round) {
        for (QChar c : typed) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(palette->searchField(), c.toLatin1());
            host.repaint();
            keystrokes.push_back(ms(t));
        }
        for (int i = 0; i < typed.size(); ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(palette->searchField(), Qt::Key_Backspace);
            host.repaint();
            keystrokes.push_back(ms(t));
        }
    }
    print("keystroke (filter + model + repaint)", stats(keystrokes), "median <= 8 ms, p95 <= 16 ms");
    {
        std::vector<double> keysOnly, paintOnly;
        for (int round = 0; round < 10; ++round)
            for (QChar c : QString("service 12")) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(palette->searchField(), c.toLatin1());
                keysOnly.push_back(ms(t));
                // Splits one keystroke into two samples: the key press with whatever it triggers
                // directly, then the repaint.
                t.restart();
                host.repaint();
                paintOnly.push_back(ms(t));
            }
        // Empties the query so that the arrow steps walk the unfiltered list.
        palette->searchField()->clear();
        print("  of which key + filter + model", stats(keysOnly), "");
        print("  of which repaint of the window", stats(paintOnly), "");
    }

    std::vector<double> arrows;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        // 200 steps down and then 100 back up, so both directions are in the samples.
        QTest::keyClick(palette->searchField(), i < 200 ? Qt::Key_Down : Qt::Key_Up);
        host.repaint();
        arrows.push_back(ms(t));
    }
    print("arrow step (highlight + scroll + repaint)", stats(arrows), "<= 8 ms");

    if (!screenshots.isEmpty()) {
        palette->searchField()->setText("serv");
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        QTest::qWait(300);
        host.grab().save(screenshots + "/palette.png");
        palette->searchField()->setText("");
        // Removing the saved commands while keeping the history gives the second picture its
        // content.
        state.setSavedCommands({});
        QTest::qWait(100);
        host.grab().save(screenshots + "/palette-empty-catalogue-history.png");
        // The catalogue must be back before the editor section, which reads the fourth saved
        // command.
        fill(state);
    }
    palette->closePalette();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The editor.
    std::vector<double> editorOpenings;
    // A copy, so each of the 20 editors opens on the same values whatever happens to the list.
    const CommandConfig edited = state.savedCommands()[3];
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        auto* editor = new editor::CommandEditorView(state, edited, &host);
        // open() returns at once, whereas exec() would block here until the dialog closed.
        editor->open();
        editor->repaint();
        editorOpenings.push_back(ms(t));
        if (i == 0 && !screenshots.isEmpty()) {
            // Set after the first sample was stored, so neither the notice nor the picture affects
            // the timing.
            editor->variablesEditor()->setImportNotice(QString("Imported 3 variables from .env"));
            QTest::qWait(100);
            editor->grab().save(screenshots + "/editor.png");
        }
        editor->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The first opening is shown apart because it includes one-time costs; the median covers the
    // other 19.
    std::printf("%-46s first %7.3f ms, later median %7.3f ms   (goal first <= 100 ms, later <= 30 ms)\n",
                "open editor (build + first paint)", editorOpenings[0],
                stats(std::vector<double>(editorOpenings.begin() + 1, editorOpenings.end())).median);

    {
        // No command is passed here, so this editor starts without one to edit; it then stays open
        // for the directory and variable steps.
        auto* editor = new editor::CommandEditorView(state, std::nullopt, &host);
        editor->open();
        if (!QTest::qWaitForWindowExposed(editor))
            std::fprintf(stderr, "warning: the wait timed out; the numbers that follow may be off\n");
        if (!screenshots.isEmpty()) {
            QTest::keyClicks(editor->nameField(), "W");
            QTest::qWait(100);
            editor->grab().save(screenshots + "/editor-new.png");
        }
        editor->directoryField()->setFocus();
        editor->directoryField()->clear();
        std::vector<double> directoryKeys;
        const QString path = QDir::homePath() + "/projects/some/deeper/folder/name";
        for (int round = 0; round < 4; ++round) {
            editor->directoryField()->clear();
            // Typing one character at a time makes the field handle every prefix of the path,
            // including many that name no existing folder. The clearing between rounds is not
            // timed.
            for (QChar c : path) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(editor->directoryField(), c.toLatin1());
                editor->repaint();
                directoryKeys.push_back(ms(t));
            }
        }
        print("directory keystroke (validate + repaint)", stats(directoryKeys), "<= 5 ms");

        // 500 variables: add one, remove one.
        EnvironmentVariables many;
        // Counting from 1000 gives all names the same length, VAR_1000 to VAR_1499; the removals
        // below rebuild the same names.
        for (int i = 0; i < 500; ++i)
            many["VAR_" + std::to_string(1000 + i)] = "value " + std::to_string(i);
        editor->variablesEditor()->setVariables(many);
        editor->repaint();
        std::vector<double> adds, removes;
        // Each round adds one variable and removes another, so the count returns to 500 and later
        // samples measure the same load: round 7 adds NEW_7 and removes VAR_1007.
        for (int i = 0; i < 50; ++i) {
            editor->variablesEditor()->keyField()->setText(QString("NEW_%1").arg(i));
            editor->variablesEditor()->valueField()->setText("x");
            // Started after both fields are filled, so setting their text is not part of the
            // sample.
            QElapsedTimer t;
            t.start();
            editor->variablesEditor()->addVariable();
            editor->repaint();
            adds.push_back(ms(t));
            t.restart();
            editor->variablesEditor()->removeVariable(QString("VAR_%1").arg(1000 + i));
            editor->repaint();
            removes.push_back(ms(t));
        }
        print("add a variable among 500 (+ repaint)", stats(adds), "<= 16 ms");
        print("remove a variable among 500 (+ repaint)", stats(removes), "<= 16 ms");
        editor->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A 1 MiB .env file.
    {
        const QString file = QDir::homePath() + "/big.env";
        std::ofstream out(file.toStdString());
        size_t written = 0;
        // A line is 32 bytes plus the number twice, for instance 42 bytes for 12345, and can never
        // reach 64. Stopping 64 bytes early therefore keeps the file below the loader's size
        // limit.
        for (int i = 0; written + 64 < size_t(editor::EnvFileLoader::maximumFileSize); ++i) {
            const std::string line = "export KEY_" + std::to_string(i) + "=\"value number " + std::to_string(i) + "\" # c\n";
            out << line;
            written += line.size();
        }
        // Writes out what the stream still buffers, so the reads below see the whole file.
        out.close();
        std::vector<double> reads;
        size_t count = 0;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            const auto text = editor::EnvFileLoader::readTextFile(file);
            // A read that yields no text is parsed as an empty string; the count printed below
            // would then show that the timing is not that of the full file.
            count = editor::EnvFileLoader::parse(text.value_or(QString())).size();
            reads.push_back(ms(t));
        }
        std::printf("(%zu variables in %zu bytes)\n", count, written);
        print("read + parse a 1 MiB .env", stats(reads), "<= 50 ms");
    }
    return 0;
}
