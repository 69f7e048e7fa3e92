#pragma once
// Set-up of the detail pane tests: a real application state and process engine over a catalogue,
// settings and stores in a private temporary environment, a detail view in a shown window, and
// helpers that add entries (fed directly or running a real child) and wait for the view.
#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/pane/ProcessDetailPane.h"
#include "Runyard/detail/search/OutputSearchDriver.h"
#include "tests/gui_support/GuiStateTest.h"

namespace runyard::test {

constexpr int longWait = 30000;

// The lines a tooltip shows: its "<br>" breaks, without its markup.
inline QStringList tooltipLines(QString tooltip) {
    tooltip.replace(QStringLiteral("<br>"), QStringLiteral("\n")).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return tooltip.split(QLatin1Char('\n'));
}

class DetailTest : public GuiStateTest {
  protected:
    void TearDown() override {
        view.reset();
        GuiStateTest::TearDown();
    }

    // The detail column in a window of `size`, shown and exposed.
    ProcessDetailView& makeView(QSize size = {900, 600}) {
        view = std::make_unique<ProcessDetailView>(*state);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    OutputTextView& output() { return *view->output(); }

    // An entry fed directly (no child), added to the sidebar and selected.
    RunningProcessPtr addEntry(const std::string& name, int64_t capacity = 1000,
                               ProcessStatus status = ProcessStatus::stopped(), bool adHoc = false,
                               const std::optional<std::string>& commandText = std::nullopt) {
        RunningProcess::Settings s;
        s.id = platform::Uuid::random();
        s.name = name;
        s.commandText = commandText.value_or("echo " + name);
        s.workingDirectory = workDir;
        s.isAdHoc = adHoc;
        s.status = status;
        s.bufferCapacity = capacity;
        RunningProcessPtr entry = RunningProcess::create(s);
        state->appendProcess(entry);
        return entry;
    }
    // A saved command started by the engine (a real child).
    RunningProcessPtr run(const std::string& name, const std::string& text) { return manager->start(save(name, text)); }
    static void appendLines(RunningProcess& entry, int count, const std::string& prefix = "line ", int first = 0) {
        for (int i = first; i < first + count; ++i)
            entry.appendOutput(prefix + std::to_string(i), false);
    }
    // Waits until the view has synchronised with everything the entry appended.
    bool synced(const RunningProcessPtr& entry) {
        return waitFor([&] {
            OutputTextEntry* cached = output().entry();
            return cached && cached->appendCount == entry->outputAppendCount() &&
                   cached->generation == entry->outputGeneration();
        });
    }
    bool bufferHas(const RunningProcess& entry, const std::string& text) {
        for (const OutputLine& line : entry.outputBuffer())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }
    int bufferCount(const RunningProcess& entry, const std::string& text) {
        int n = 0;
        for (const OutputLine& line : entry.outputBuffer())
            if (line.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // The pixels of the output's viewport.
    QImage grabOutput() { return output().viewport()->grab().toImage(); }
    // Output colours are anti-aliased text: a wider tolerance than for flat fills.
    static bool hasColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 40) {
        return test::hasColor(image, rect, color, tolerance);
    }

    std::unique_ptr<ProcessDetailView> view;
};

} // namespace runyard::test
