// A run's uptime text and the display name of an ad-hoc command.
#include <string>

#include <gtest/gtest.h>

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {
namespace {

TEST(RunningProcessText, FormatsUptimes) {
    EXPECT_EQ(RunningProcess::formatUptime(59.9), "0:59");
    EXPECT_EQ(RunningProcess::formatUptime(3599), "59:59");
    EXPECT_EQ(RunningProcess::formatUptime(3600), "1:00:00");
    EXPECT_EQ(RunningProcess::formatUptime(25 * 3600 + 61), "25:01:01");
    EXPECT_EQ(RunningProcess::formatUptime(-3), "0:00");
}

TEST(RunningProcessText, MakesAdHocDisplayNames) {
    EXPECT_EQ(RunningProcess::makeDisplayName("  npm run dev\nsecond line", 40), "npm run dev");
    const std::string forty(40, 'x');
    EXPECT_EQ(RunningProcess::makeDisplayName(forty, 40), forty);
    EXPECT_EQ(RunningProcess::makeDisplayName(forty + "y", 40), std::string(39, 'x') + "…");
    // User-perceived characters, not bytes: 41 accented letters become 39 and the ellipsis.
    std::string accented;
    for (int i = 0; i < 41; ++i)
        accented += "e\xCC\x81";
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "e\xCC\x81";
    EXPECT_EQ(RunningProcess::makeDisplayName(accented, 40), expected + "…");
}

} // namespace
} // namespace runyard
