/*
 * Checks where the runtime files land and that they stay private to the user. Tests set
 * RUNYARD_RUNTIME_DIR, ask for a path or a shared store, then compare the result and the
 * permissions found on disk. The first two only resolve or create folders, so they run in the test
 * process itself. The last two open the shared stores, whose first outcome holds for the whole
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeDirectory.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using runyard::test::TempEnvironment;
namespace fs = std::filesystem;

namespace {

// The mask drops the file type bits. A path that cannot be examined gives 0, which equals neither
// 0700 nor 0600, so a missing file fails the comparison.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

TEST(RuntimeDirectory, ResolvesTheVariableOrTheSupportFolder) {
    TempEnvironment env;
    EXPECT_EQ(resolveRuntimeDirectory(), env.dataHome() / "Runyard");
    // An empty value counts as unset.
    env.set("RUNYARD_RUNTIME_DIR", "");
    EXPECT_EQ(resolveRuntimeDirectory(), env.dataHome() / "Runyard");
    env.set("RUNYARD_RUNTIME_DIR", "~/rt");
    EXPECT_EQ(resolveRuntimeDirectory(), env.home() / "rt");
    // Spaces at either end belong to the path and are not trimmed.
    env.set("RUNYARD_RUNTIME_DIR", (env.root() / " spaced ").string());
    EXPECT_EQ(resolveRuntimeDirectory(), env.root() / " spaced ");
    env.set("RUNYARD_RUNTIME_DIR", "relative/rt");
    EXPECT_EQ(resolveRuntimeDirectory(), fs::current_path() / "relative/rt");
}

TEST(RuntimeDirectory, CreatesPrivateFoldersWithTheirParents) {
    TempEnvironment env;
    // Asking for the file path is what creates both folders, and the parent must be as private as
    // the last one.
    env.set("RUNYARD_RUNTIME_DIR", "~/deep/rt");
    EXPECT_EQ(runtimeFilePath("output.sqlite"), env.home() / "deep/rt/output.sqlite");
    EXPECT_EQ(modeOf(env.home() / "deep"), 0700u);
    EXPECT_EQ(modeOf(env.home() / "deep/rt"), 0700u);
}

// The shared stores open once per process: each of these tests opens them in a process of its own.
TEST(RuntimeDirectory, SharedStoresOpenOnceInTheDirectoryOfTheirFirstUse) {
    // Moving the variable after the first open changes nothing: the same pointers come back and
    // the new folder is not even created.
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        TempEnvironment env;
        env.set("RUNYARD_RUNTIME_DIR", (env.root() / "rt").string());
        auto store = OutputStore::shared();
        auto registry = RuntimeRegistry::shared();
        ASSERT_TRUE(store);
        ASSERT_TRUE(registry);
        EXPECT_EQ(store->linesPerRunCap(), 100000);
        EXPECT_EQ(OutputStore::defaultPath(), env.root() / "rt/output.sqlite");
        EXPECT_EQ(RuntimeRegistry::defaultPath(), env.root() / "rt/runtime.sqlite");
        EXPECT_EQ(modeOf(env.root() / "rt"), 0700u);
        EXPECT_EQ(modeOf(env.root() / "rt/output.sqlite"), 0600u);
        EXPECT_EQ(modeOf(env.root() / "rt/runtime.sqlite"), 0600u);

        env.set("RUNYARD_RUNTIME_DIR", (env.root() / "elsewhere").string());
        EXPECT_EQ(OutputStore::shared(), store);
        EXPECT_EQ(RuntimeRegistry::shared(), registry);
        EXPECT_FALSE(fs::exists(env.root() / "elsewhere"));
    });
}

TEST(RuntimeDirectory, SharedStoresAreAbsentWhenAFileIsInTheWay) {
    // A regular file stands where the folder should go, so both stores are null and the file keeps
    // its content.
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        TempEnvironment env;
        auto blocker = runyard::test::writeFile(env.root() / "blocker", "not a folder");
        env.set("RUNYARD_RUNTIME_DIR", blocker.string());
        EXPECT_EQ(OutputStore::shared(), nullptr);
        EXPECT_EQ(RuntimeRegistry::shared(), nullptr);
        EXPECT_EQ(runyard::test::readFile(blocker), "not a folder");
        // Absent for the rest of the process, even once the cause is gone.
        fs::remove(blocker);
        EXPECT_EQ(OutputStore::shared(), nullptr);
        EXPECT_EQ(RuntimeRegistry::shared(), nullptr);
    });
}
