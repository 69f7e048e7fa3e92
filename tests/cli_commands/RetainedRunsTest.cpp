// How many runs of a command the tool keeps, as read from the app's "outputRetainedRuns".
#include <gtest/gtest.h>

#include "runyard-cli/supervision/RunRequest.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {
namespace {

TEST(RetainedRuns, ToolReadsTheSettingWithItsOwnRule) {
    TempEnvironment env;
    const struct {
        const char* settings;
        int64_t kept;
    } cases[] = {
        {R"({})", 5},                          // absent
        {R"({"outputRetainedRuns": 0})", 5},   // zero
        {R"({"outputRetainedRuns": "x"})", 5}, // unreadable
        {R"({"outputRetainedRuns": 1})", 1},
        {R"({"outputRetainedRuns": -3})", 1}, // below 2 keeps one run
        {R"({"outputRetainedRuns": 8})", 8},
    };
    for (const auto& c : cases) {
        writeFile(env.configHome() / "com.zorvane.Runyard.json", c.settings);
        EXPECT_EQ(cli::keptRunsPerCommand(), c.kept) << c.settings;
    }
}

} // namespace
} // namespace runyard::test
