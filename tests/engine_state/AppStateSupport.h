#pragma once
// Set-up of the application-state tests: the engine tests' isolated environment, plus helpers that
// write a catalogue as an earlier session (or the tool) left it, and children that stand for runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <optional>
#include <string>
#include <vector>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "tests/engine_supervision/EngineTestSupport.h"
#include "tests/support/ExecHandshake.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

class AppStateTestBase : public EngineTest {
  protected:
    // A saved command written to the catalogue only (the state reads it when it loads).
    CommandConfig storedCommand(const std::string& name, const std::string& text, int64_t sortOrder = 0) {
        CommandConfig config = command(name, text);
        config.sortOrder = sortOrder;
        state->catalogueDatabase()->write([&](db::Connection& c) { config.save(c); });
        return config;
    }
    static SidebarProcess savedRow(const CommandConfig& config, const std::string& displayName) {
        SidebarProcess row;
        row.id = platform::Uuid::random();
        row.commandConfigId = config.id;
        row.displayName = displayName;
        return row;
    }
    static SidebarProcess adHocRow(const std::string& text, std::optional<std::string> directory) {
        SidebarProcess row;
        row.id = platform::Uuid::random();
        row.displayName = text;
        row.isAdHoc = true;
        row.commandText = text;
        row.workingDirectory = std::move(directory);
        return row;
    }
    static SidebarSeparator separatorRow(const std::string& label) {
        return {platform::Uuid::random(), label, std::nullopt, 0};
    }
    // Writes the stored sidebar in this order.
    void storeSidebar(const std::vector<SidebarProcess>& processes,
                      const std::vector<SidebarSeparator>& separators,
                      const std::vector<platform::Uuid>& order) {
        state->catalogueDatabase()->write(
            [&](db::Connection& c) { CatalogueDatabase::saveSidebarItems(c, processes, separators, order); });
    }
    SidebarContents storedSidebar() {
        state->waitForCatalogueWrites();
        return state->catalogueDatabase()->read(
            [](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    }
    std::vector<platform::Uuid> storedOrder() {
        state->waitForCatalogueWrites();
        auto rows = state->catalogueDatabase()->read(
            [](db::Connection& c) { return CatalogueDatabase::fetchSidebarOrder(c); });
        std::vector<platform::Uuid> ids;
        for (const auto& row : rows)
            ids.push_back(row.id);
        return ids;
    }

    // The command of a run that a stop can end: the shell prints "up" once it runs the command.
    static constexpr const char* sleeper = "echo up; sleep 30";
    // Launches a stopped or crashed entry again and waits until its command runs.
    bool launch(const RunningProcessPtr& entry) {
        manager->restart(entry);
        return waitFor([&] {
            return entry->status().is(ProcessStatus::Kind::running) && contains(bufferTexts(*entry), "up");
        });
    }

    std::vector<std::string> entryNames() const {
        std::vector<std::string> names;
        for (const auto& entry : state->runningProcesses())
            names.push_back(entry->displayName());
        return names;
    }
    std::vector<std::string> itemNames() const {
        std::vector<std::string> names;
        for (const auto& item : state->sidebarItems())
            names.push_back(item.isProcess() ? item.processEntry()->displayName()
                                             : "#" + item.separatorValue().label);
        return names;
    }
};

// A process that stands for a run: `sleep` (or a shell script) in a session of its own (its process group is
// its pid), killed and reaped when the test ends.
class SleepingChild {
  public:
    explicit SleepingChild(int seconds = 60) : SleepingChild("exec sleep " + std::to_string(seconds)) {}
    // A shell running `script` instead.
    explicit SleepingChild(const std::string& script) {
        ChildEnvironment environment(platform::runTokenVariable, token_); // as a launcher gives every run
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        ExecHandshake started;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            restoreDefaultSignals(); // a script's trap of a signal ignored on entry would never fire
            execve("/bin/sh", const_cast<char* const*>(argv), environment.get());
            _exit(127);
        }
        // Once exec'd it runs in its own session with its token and default signals, as a run does.
        started.waitForExec();
        startTime_ = platform::processStartTime(pid_).value_or(0);
    }
    ~SleepingChild() { kill(); }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid() const { return pid_; }
    int64_t startTime() const { return startTime_; }
    // The run token in its environment, for its registry row.
    const std::string& token() const { return token_; }
    // Ends and reaps it (so it does not linger as a zombie that still counts as existing).
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Reaps it when it has ended on its own (a signal from the code under test); true when it has.
    bool reapIfEnded() {
        if (pid_ <= 0) return true;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

  private:
    std::string token_ = platform::newRunToken();
    pid_t pid_ = -1;
    int64_t startTime_ = 0;
};

} // namespace runyard::test
