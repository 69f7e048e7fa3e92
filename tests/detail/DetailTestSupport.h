#pragma once
// Set-up of the detail pane tests: a real application state and process engine over a catalogue,
// settings and stores in a private temporary environment, a detail view in a shown window, and
// helpers that add entries (fed directly or running a real child) and wait for the view.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/pane/ProcessDetailPane.h"
#include "Runyard/detail/search/OutputSearchDriver.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

constexpr int longWait = 30000;

template <class F> bool waitFor(F condition, int timeoutMs = longWait) {
    return QTest::qWaitFor(condition, timeoutMs);
}

class DetailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("SHELL", "/bin/sh");
        std::filesystem::create_directories(env.root() / "work");
        std::filesystem::create_directories(env.root() / "runtime");
        workDir = (env.root() / "work").string();
        settings = std::make_unique<SettingsStore>(env.configHome() / "com.zorvane.Runyard.json");
        auto database =
            std::make_shared<DatabaseManager>(StorageLocation::custom((env.root() / "catalogue").string()));
        state = std::make_unique<AppState>(database, settings.get());
        store = OutputStore::open(env.root() / "runtime" / "output.sqlite", OutputStore::sharedLinesPerRunCap);
        registry = RuntimeRegistry::open(env.root() / "runtime" / "runtime.sqlite");
        auto engine = std::make_unique<ProcessManager>(state.get(), registry, store);
        manager = engine.get();
        state->setProcessManager(std::move(engine));
    }
    void TearDown() override {
        view.reset();
        state.reset();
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
                               ProcessStatus status = ProcessStatus::stopped(), bool adHoc = false) {
        RunningProcess::Settings s;
        s.id = platform::Uuid::random();
        s.name = name;
        s.commandText = "echo " + name;
        s.workingDirectory = workDir;
        s.isAdHoc = adHoc;
        s.status = status;
        s.bufferCapacity = capacity;
        RunningProcessPtr entry = RunningProcess::create(s);
        state->appendProcess(entry);
        return entry;
    }
    // A saved command started by the engine (a real child).
    RunningProcessPtr run(const std::string& name, const std::string& text) {
        CommandConfig config;
        config.name = name;
        config.command = text;
        config.workingDirectory = workDir;
        state->databaseManager()->write([&](db::Connection& c) { config.save(c); });
        state->modifySavedCommands([&](auto& list) { list.push_back(config); });
        return manager->start(config);
    }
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
    // Whether some pixel of `rect` in `image` is within `tolerance` of `color` in every component.
    static bool hasColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 40) {
        const QRect area = rect.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
                    std::abs(pixel.blue() - color.blue()) <= tolerance)
                    return true;
            }
        return false;
    }

    testing::FakeUiServices fakes;
    TempEnvironment env;
    std::string workDir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppState> state;
    std::shared_ptr<OutputStore> store;
    std::shared_ptr<RuntimeRegistry> registry;
    ProcessManager* manager = nullptr;
    std::unique_ptr<ProcessDetailView> view;
};

} // namespace runyard::test
