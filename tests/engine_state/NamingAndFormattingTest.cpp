// The naming rules of entries and copies, the byte formatter, and memory measured over process trees.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Runyard/engine/output/ByteFormatter.h"
#include "Runyard/engine/state/CommandNaming.h"
#include "Runyard/engine/supervision/MemoryStatistics.h"

namespace runyard {
namespace {

// The new name is the base plus a trailing copy number taken from the present name, which needs a
// space, brackets and digits at its very end. "Web (2) (3)" gives "API (3)" because just the last
// group counts, while "Web(2)" lacks the space and gives plain "API". One final newline does not
// hide the number, and it is not carried over.
TEST(CommandNaming, RenamedEntryKeepsOnlyATrailingCopyNumber) {
    struct Case {
        const char* present;
        const char* expected;
    } cases[] = {
        {"Web", "API"},       {"Web (2)", "API (2)"},     {"Web (12)", "API (12)"},
        {"Web (2) x", "API"}, {"Web(2)", "API"},          {"Web (x)", "API"},
        {"Web ()", "API"},    {"Web (2) (3)", "API (3)"}, {"Web (2)\n", "API (2)"},
        {"", "API"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandNaming::renamedDisplayName("API", c.present), c.expected) << c.present;
}

// A trailing " copy" or " copy N" is cut off to get the base, then " copy", " copy 2" and so on
// are tried until one is free. "Web copy 7" therefore gives "Web copy" when that is free, not "Web
// copy 8". The match is case sensitive, and the bare base is not offered even when it is free, as
// the "Web copy 4" case shows.
TEST(CommandNaming, DuplicateNameFindsTheFirstFreeCopyOfTheBase) {
    struct Case {
        const char* name;
        std::unordered_set<std::string> taken;
        const char* expected;
    } cases[] = {
        {"Web", {"Web"}, "Web copy"},
        {"Web", {"Web", "Web copy"}, "Web copy 2"},
        {"Web copy", {"Web", "Web copy"}, "Web copy 2"},
        {"Web copy 7", {"Web", "Web copy 7"}, "Web copy"},
        {"Web Copy", {"Web Copy"}, "Web Copy copy"},
        {"Web", {"Web copy", "Web copy 2", "Web copy 3"}, "Web copy 4"},
        {"copy", {}, "copy copy"},
        {" copy", {}, " copy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandNaming::duplicateName(c.name, c.taken), c.expected) << c.name;
}

// Below a megabyte the result is whole kilobytes, and a single byte already shows as "1 KB".
// Megabytes keep at most one decimal and gigabytes two, with trailing zeros dropped. One byte
// short of a megabyte reads "1 MB" and not "1024 KB". Zero gives an empty text.
TEST(ByteFormatter, MemoryStyleWithKilobytesMegabytesAndGigabytes) {
    struct Case {
        uint64_t bytes;
        const char* expected;
    } cases[] = {
        {0, ""},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {312 * 1024, "312 KB"},
        {1024 * 1024 - 1, "1 MB"},
        {1024 * 1024, "1 MB"},
        {1536 * 1024, "1.5 MB"},
        {uint64_t(150.44 * 1024 * 1024), "150.4 MB"},
        {1024ull * 1024 * 1024, "1 GB"},
        {uint64_t(2.25 * 1024 * 1024 * 1024), "2.25 GB"},
        {uint64_t(2.5 * 1024 * 1024 * 1024), "2.5 GB"},
        {3000ull * 1024 * 1024 * 1024, "3000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatter::memoryString(c.bytes), c.expected) << c.bytes;
}

TEST(MemoryStatistics, TreeOfAShellWithTwoChildrenIsMeasuredWhole) {
    // A shell that starts two sleeping children: the tree holds all three, the sum covers them.
    pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        execl("/bin/sh", "sh", "-c", "sleep 30 & sleep 30 & wait", static_cast<char*>(nullptr));
        // Reached only if the exec fails. _exit ends the forked copy without running the test
        // program's exit handlers or flushing its duplicated output buffers.
        _exit(127);
    }
    std::vector<pid_t> tree;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30); // the machine may be busy
    while (tree.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        tree = ProcessTreeSnapshot::capture().tree(shell);
    }
    auto snapshot = ProcessTreeSnapshot::capture();
    uint64_t total = snapshot.residentBytes(shell);
    uint64_t shellAlone = platform::residentMemoryBytes(shell).value_or(0);
    kill(shell, SIGKILL);
    // Killing the shell does not end its children, which would sleep on for their 30 seconds.
    for (pid_t pid : tree)
        if (pid != shell) kill(pid, SIGKILL);
    waitpid(shell, nullptr, 0);

    // The size is asserted after the clean-up, because a failed ASSERT returns at once and would
    // leave the processes running.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.front(), shell);
    EXPECT_GT(total, shellAlone);
}

TEST(MemoryStatistics, VanishedRootMeasuresNothing) {
    // Each pair is a pid and its parent's pid, so 101 is a child of 100. A root that is not in the
    // snapshot still comes back as the sole member of its tree.
    ProcessTreeSnapshot snapshot({{100, 1}, {101, 100}});
    EXPECT_EQ(snapshot.tree(100), (std::vector<pid_t>{100, 101}));
    EXPECT_EQ(snapshot.tree(999999), (std::vector<pid_t>{999999}));
    EXPECT_EQ(ProcessTreeSnapshot::capture().residentBytes(999999), 0u);
}

} // namespace
} // namespace runyard
