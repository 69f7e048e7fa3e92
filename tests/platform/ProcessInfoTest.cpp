/*
 * Checks process queries and guarded signals against real processes: the test itself, its parent
 * and children it forks. A process is identified by its id together with its start time, because
 * ids are reused, and signals go out only when both match. Children are reaped with waitpid before
 * a test ends. The last test checks that a held marker ties a run's token to the process managing
 * it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"

using namespace runyard::platform;

namespace {
// Returns as soon as the fork is done, so the child may not yet have become sleep.
pid_t spawnSleeper(bool newGroup) {
    pid_t pid = fork();
    if (pid == 0) {
        if (newGroup) setpgid(0, 0);
        execl("/bin/sleep", "sleep", "30", nullptr);
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    if (newGroup) setpgid(pid, pid);
    return pid;
}
} // namespace

TEST(ProcessInfo, OwnProcessExistsWithStableStartTimeAndMemory) {
    pid_t self = getpid();
    EXPECT_TRUE(processExists(self));
    auto start = processStartTime(self);
    ASSERT_TRUE(start.has_value());
    EXPECT_TRUE(isSameProcess(self, *start));
    EXPECT_FALSE(isSameProcess(self, *start + 1)); // a reused pid with another start time is not ours
    EXPECT_GT(residentMemoryBytes(self).value_or(0), 0u);
    // For kill, 0 and negative numbers mean process groups, so they must not pass as process ids.
    EXPECT_FALSE(processExists(0));
    EXPECT_FALSE(processExists(-5));
    EXPECT_FALSE(processStartTime(999999999).has_value());
}

TEST(ProcessInfo, AZombieIsNotAlive) {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Wait until it has exited but is not yet reaped (generous: the machine may be busy).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!isZombie(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(isZombie(pid));
    // A zombie keeps its id until it is reaped, so finding the id in the process table is not
    // enough to call it alive.
    EXPECT_FALSE(processExists(pid));
    waitpid(pid, nullptr, 0);
}

TEST(ProcessInfo, TreeFindsDescendants) {
    pid_t child = spawnSleeper(false);
    // Taken after the fork, since the table is a snapshot and an earlier one would lack the child.
    auto table = processTable();
    auto tree = processTree(getpid(), childrenIndex(table));
    EXPECT_EQ(tree.front(), getpid());
    EXPECT_NE(std::find(tree.begin(), tree.end(), child), tree.end());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(ProcessInfo, GroupSignalsOnlyReachVerifiedGroups) {
    pid_t child = spawnSleeper(true);
    std::optional<int64_t> start;
    // Tries for about a second until the start time can be read and the child leads its own group.
    for (int i = 0; i < 100 && (!start || getpgid(child) != child); ++i) {
        start = processStartTime(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(start.has_value());

    // As group numbers for kill, 0 would mean the caller's own group and 1 every process it may
    // signal, so both are refused.
    EXPECT_FALSE(signalVerifiedGroup(0, 0, SIGTERM));
    EXPECT_FALSE(signalVerifiedGroup(1, 0, SIGTERM));
    // Uses signal 0, which delivers nothing, so the test would survive if the refusal ever broke.
    EXPECT_FALSE(signalVerifiedGroup(getpgrp(), *processStartTime(getpgrp()), 0)); // never our own group
    EXPECT_FALSE(signalVerifiedGroup(child, *start + 5, SIGTERM));                 // start time differs
    EXPECT_TRUE(processExists(child));

    EXPECT_TRUE(signalVerifiedGroup(child, *start, SIGTERM));
    int status = 0;
    // Waits for the signal to take effect and reaps the child, so its id no longer exists for the
    // last check.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(signalVerifiedProcess(child, *start, SIGTERM)); // gone now
}

TEST(ProcessInfo, TheBootAndAProcessParentAreRead) {
    const auto boot = bootTimeSeconds();
    ASSERT_TRUE(boot.has_value());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // This process started after the boot, in wall-clock seconds not after now.
    EXPECT_GT(*boot, 0);
    // The start time is counted from the boot, so the sum is a wall-clock time; one second is
    // allowed for dropped fractions.
    EXPECT_LE(*boot + processStartTime(getpid()).value_or(0), now + 1);

    pid_t child = spawnSleeper(false);
    EXPECT_EQ(parentOf(child), getpid());
    EXPECT_EQ(parentOf(getpid()), getppid());
    EXPECT_EQ(parentOf(999999999), std::nullopt);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The marker the app holds for a run proves this process the run's manager only while it is held.
TEST(RunMembership, AManagerMarkerProvesOnlyWhileItIsHeld) {
    const std::string token = newRunToken();
    const int64_t start = processStartTime(getpid()).value_or(0);
    EXPECT_FALSE(isRunManager(getpid(), start, token));
    {
        RunManagerMarker marker(token);
        ASSERT_TRUE(marker.held());
        // The hold moves along with the object, so the emptied marker must not release it; it ends
        // when the block does.
        RunManagerMarker moved = std::move(marker);
        EXPECT_TRUE(isRunManager(getpid(), start, token));
        // Token and start time must both match: another token fails, and so does a start time one
        // higher.
        EXPECT_FALSE(isRunManager(getpid(), start, newRunToken()));
        EXPECT_FALSE(isRunManager(getpid(), start + 1, token));
    }
    EXPECT_FALSE(isRunManager(getpid(), start, token));
    EXPECT_FALSE(RunManagerMarker("").held());
}
