/*
 * Checks how folder and settings paths follow the environment, and how paths are expanded, created
 * and compared. The settings tests write JSON to the path found that way and read it back,
 * including after bad content and a failed write. Each test makes a TempEnvironment first, so the
 * paths lead into its own folders and not the user's.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shared/platform/Paths.h"
#include "shared/platform/SettingsFile.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard::platform;
using runyard::test::TempEnvironment;

TEST(Paths, FollowXdgVariablesAndFallBackToHome) {
    TempEnvironment env;
    EXPECT_EQ(applicationSupportDirectory(), env.dataHome());
    EXPECT_EQ(runyardSupportDirectory(), env.dataHome() / "Runyard");
    EXPECT_EQ(settingsFilePath(), env.configHome() / "com.zorvane.Runyard.json");
    EXPECT_EQ(notificationDirectory(), env.runtimeHome() / "runyard-notify");

    // An empty variable counts as unset, just like the two removed below.
    env.set("XDG_DATA_HOME", "");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(applicationSupportDirectory(), env.home() / ".local" / "share");
    EXPECT_EQ(configDirectory(), env.home() / ".config");
    // The user id in the name keeps the users of the shared /tmp apart.
    EXPECT_EQ(notificationDirectory(), "/tmp/runyard-notify-" + std::to_string(getuid()));
}

// Only a tilde at the very start is expanded, for the own home or a named user's. An unknown user
// leaves the text as it was, and so does a tilde further in.
TEST(Paths, ExpandsTildeForOwnAndNamedUsers) {
    TempEnvironment env;
    const std::string home = env.home().string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"~", home},
        {"~/projects/app", home + "/projects/app"},
        {"~root", "/root"},
        {"~root/x", "/root/x"},
        {"~no-such-user-xyz/a", "~no-such-user-xyz/a"},
        {"/abs/~x", "/abs/~x"},
        {"rel/path", "rel/path"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandTilde(c.in), c.out) << c.in;
}

TEST(Paths, CreatesPrivateFoldersAndRejectsFiles) {
    TempEnvironment env;
    std::error_code ec;
    auto nested = env.root() / "a" / "b" / "c";
    ASSERT_TRUE(createPrivateDirectories(nested, ec)) << ec.message();
    struct stat info {};
    // Looks at the outermost new folder, not the last one: parents made on the way must be private
    // too.
    ASSERT_EQ(stat((env.root() / "a").c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(createPrivateDirectories(nested, ec)); // already there

    auto file = runyard::test::writeFile(env.root() / "file", "x");
    EXPECT_FALSE(createPrivateDirectories(file / "sub", ec));
    EXPECT_TRUE(ec);
}

TEST(Paths, SameFileFollowsLinksAndComparesMissingFilesByPath) {
    TempEnvironment env;
    // Both files hold the same text, so a comparison by contents would wrongly match them.
    const auto file = runyard::test::writeFile(env.root() / "a.sqlite", "x");
    const auto other = runyard::test::writeFile(env.root() / "b.sqlite", "x");
    std::filesystem::create_symlink(file, env.root() / "link.sqlite");
    // A hard link is no link to follow but a second name of the same inode, so resolving paths
    // alone would not find the match.
    std::filesystem::create_hard_link(file, env.root() / "hard.sqlite");
    // Has to exist for the system to resolve sub/.. in the cases below.
    std::filesystem::create_directories(env.root() / "sub");
    const auto missing = env.root() / "missing.sqlite";
    struct Case {
        std::filesystem::path a, b;
        bool same;
    } cases[] = {
        {file, file, true},
        {file, env.root() / "link.sqlite", true},
        {file, env.root() / "hard.sqlite", true},
        {file, env.root() / "sub" / ".." / "a.sqlite", true},
        {file, other, false},
        {missing, env.root() / "sub" / ".." / "missing.sqlite", true},
        {missing, env.root() / "sub" / "missing.sqlite", false},
        {missing, file, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(SettingsFile, ReadsObjectsOnlyAndWritesAtomicallyAndPrivately) {
    TempEnvironment env;
    EXPECT_EQ(readSettingsFile(), nlohmann::json::object()); // missing

    // Two of these are valid JSON but not objects; they too read as an empty object, so callers
    // can look up keys without checking the type.
    for (std::string bad : {"not json", "[1,2]", "42", ""}) {
        runyard::test::writeFile(settingsFilePath(), bad);
        EXPECT_EQ(readSettingsFile(), nlohmann::json::object()) << bad;
    }

    nlohmann::json settings = {{"outputBufferSize", 5000},
                               {"storageLocation", {{"custom", {{"path", "/x"}}}}}};
    std::string error;
    ASSERT_TRUE(writeSettingsFile(settings, &error)) << error;
    EXPECT_EQ(readSettingsFile(), settings);
    struct stat info {};
    ASSERT_EQ(stat(settingsFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int files = 0;
    // Adds 1 for each regular file, so a leftover temporary file would make the count 2.
    for (auto& entry : std::filesystem::directory_iterator(env.configHome()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(SettingsFile, FailedWriteKeepsTheOldFile) {
    TempEnvironment env;
    ASSERT_TRUE(writeSettingsFile({{"a", 1}}));
    // A folder where the file's parent should be makes the write fail.
    auto blocked = env.root() / "blocked";
    runyard::test::writeFile(blocked, "file, not folder");
    std::string error;
    // The third argument names the file to write in place of the default path. Its parent is a
    // regular file, so the write must return false and fill in the error text.
    EXPECT_FALSE(writeSettingsFile({{"a", 2}}, &error, blocked / "settings.json"));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readSettingsFile(), nlohmann::json({{"a", 1}}));
}
