#pragma once
// Shared set-up of the engine tests: one QCoreApplication per process, an isolated environment with a
// predictable login shell, a catalogue, a settings file and private stores.
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/support/EngineSandbox.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/WaitFor.h"

namespace runyard::test {

inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_engine_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// The texts of an entry's buffer, with every execution time shown as "?" (a loaded machine may take
// longer than a second).
inline std::vector<std::string> bufferTexts(const RunningProcess& entry) {
    const std::string executionTime = "  Execution time: ";
    std::vector<std::string> texts;
    for (const auto& line : entry.outputBuffer()) {
        texts.push_back(line.text.rfind(executionTime, 0) == 0 ? executionTime + "?" : line.text.str());
    }
    return texts;
}

// Waits until the entry's child has become `program` (its shell exec'd it), so that a signal sent now
// reaches the program and not a shell that is still starting up (an interactive shell ignores SIGTERM).
inline bool waitForProgram(const RunningProcess& entry, const std::string& program, int timeoutMs = 30000) {
    return waitFor(
        [&] {
            if (!entry.process || entry.process->pid() <= 0) return false;
            std::string comm = readFile("/proc/" + std::to_string(entry.process->pid()) + "/comm");
            while (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            return comm == program;
        },
        timeoutMs);
}

inline bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The lines after the first line equal to `marker` (the whole buffer when none is).
inline std::vector<std::string> after(const std::vector<std::string>& texts, const std::string& marker) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == marker) return std::vector<std::string>(texts.begin() + long(i) + 1, texts.end());
    return texts;
}

class EngineTest : public ::testing::Test, protected EngineSandbox {
  protected:
    void SetUp() override {
        application();
        openEngine();
    }
    void TearDown() override { state.reset(); }

    bool waitForStatus(const RunningProcessPtr& entry, ProcessStatus::Kind kind, int timeoutMs = 30000) {
        return waitFor([&] { return entry->status().is(kind); }, timeoutMs);
    }
    // Everything the run wrote has reached the store.
    std::vector<OutputLineRecord> storedLines(const RunningProcess& entry) {
        manager->executor().waitForIdle();
        return store->lines(entry.id().toString());
    }
};

} // namespace runyard::test
