// open: starts the app found next to the tool (or on PATH), without waiting for it.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;
using OpenCommand = CatalogueCliTest;

// A copy of the tool in a folder of its own, so the app it finds is the one the test puts beside it.
fs::path copyOfTool(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(cliPath(), folder / "runyard-cli", fs::copy_options::overwrite_existing);
    return folder / "runyard-cli";
}

TEST_F(OpenCommand, StartsTheAppBesideTheTool) {
    fs::path tool = copyOfTool(env.root() / "bundle");
    fs::path marker = env.root() / "started";
    writeFile(env.root() / "bundle" / "Runyard",
              "#!/bin/sh\necho \"$$ $(ps -o sid= -p $$)\" > '" + marker.string() + "'\n");
    fs::permissions(env.root() / "bundle" / "Runyard", fs::perms::owner_all);

    ProcessResult result = runProcess({tool.string(), "open"}, {}, {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Opening Runyard...\n");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(marker)) << "the app was not started";
}

TEST_F(OpenCommand, ReportsAMissingAppOnStandardOutput) {
    fs::path tool = copyOfTool(env.root() / "alone");
    ProcessResult result =
        runProcess({tool.string(), "open"}, {}, {{"PATH", (env.root() / "empty").string()}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Opening Runyard...\nError: Runyard.app is not installed.\n");
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace runyard::test
