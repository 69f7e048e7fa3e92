// How a run's state reads: status texts, colours and activity, and what an exit code means.
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard {
namespace {

// The number carried by a status is part of its identity as well as of its text, so crashed(1) and
// crashed(2) differ, and so do two countdowns with different seconds left.
TEST(ProcessStatus, DisplayTextsColoursAndActivity) {
    EXPECT_EQ(ProcessStatus::crashed(-9).displayText(), "Crashed (exit -9)");
    EXPECT_EQ(ProcessStatus::restarting(5).displayText(), "Restarting in 5s");
    EXPECT_EQ(ProcessStatus::stopped().displayText(), "Stopped");
    EXPECT_EQ(ProcessStatus::running().displayText(), "Running");
    EXPECT_EQ(ProcessStatus::starting().displayText(), "Starting");
    EXPECT_EQ(ProcessStatus::runningPreCommand().displayText(), "Running pre-command");
    EXPECT_EQ(ProcessStatus::crashed(1), ProcessStatus::crashed(1));
    EXPECT_NE(ProcessStatus::crashed(1), ProcessStatus::crashed(2));
    EXPECT_NE(ProcessStatus::restarting(1), ProcessStatus::restarting(2));
    // A crash is red whatever its code, even 0. The channels are fractions of 255, written as
    // divisions so that they compare equal as floating-point values.
    EXPECT_EQ((ProcessStatus::crashed(0).color()), (ProcessStatus::Color{1.0, 59 / 255.0, 48 / 255.0, 1}));
    EXPECT_EQ(ProcessStatus::starting().color(), (ProcessStatus::Color{1.0, 0.8, 0.0, 1}));
    // A countdown is active even with 0 seconds left, because a restart is still to come. Crashed
    // and stopped are the states checked here as inactive.
    EXPECT_TRUE(ProcessStatus::restarting(0).isActive());
    EXPECT_TRUE(ProcessStatus::runningPreCommand().isActive());
    EXPECT_FALSE(ProcessStatus::crashed(0).isActive());
    EXPECT_FALSE(ProcessStatus::stopped().isActive());
}

// A shell reports a death by signal n as 128 + n, so 139 reads as signal 11 and 192 as signal 64.
// The plain code 15 is not taken for SIGTERM, and some codes have a wording of their own.
TEST(ProcessManagerText, ExitCodeMeanings) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Success"},
        {1, "General error"},
        {2, "Misuse of shell command"},
        {126, "Command not executable"},
        {127, "Command not found"},
        {128, "Invalid exit argument"},
        {130, "Terminated by Ctrl+C (SIGINT)"},
        {137, "Killed (SIGKILL)"},
        {143, "Terminated (SIGTERM)"},
        {139, "Killed by signal 11"},
        {15, "Exit code 15"},
        {-1, "Exit code -1"},
        // Linux has 64 signals: only 129 to 192 can be a shell's report of a signal death.
        {192, "Killed by signal 64"},
        {193, "Exit code 193"},
        {254, "Exit code 254"},
    };
    for (const auto& [status, meaning] : cases)
        EXPECT_EQ(ProcessManager::exitCodeMeaning(status), meaning) << status;
}

TEST(ProcessManagerText, ASignalDeathNamesItsSignal) {
    // A child that died of SIGINT reports 2, which as an exit code would read "Misuse of shell command".
    const std::vector<std::pair<int, std::string>> cases = {
        {SIGINT, "Terminated by Ctrl+C (SIGINT)"},
        {SIGTERM, "Terminated (SIGTERM)"},
        {SIGKILL, "Process was killed"},
        {SIGSEGV, "Killed by signal 11"},
        {SIGHUP, "Killed by signal 1"},
    };
    // The second argument says that the number is a signal and not an exit code. SIGKILL then
    // reads "Process was killed", whereas the shell's code 137 reads "Killed (SIGKILL)".
    for (const auto& [signal, meaning] : cases)
        EXPECT_EQ(ProcessManager::exitCodeMeaning(signal, true), meaning) << signal;
}

} // namespace
} // namespace runyard
