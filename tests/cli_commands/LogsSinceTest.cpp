// `logs --since`: durations, plain numbers and dates, and what is refused.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "runyard-cli/commands/LogsCommand.h"

namespace runyard::cli {
namespace {

// Passes one captured now to every parseSince call, so relative results compare exactly: a bare 90
// counts as seconds, and 1.5h is 1.5 * 3600 = 5400 seconds back.
TEST(LogsSince, DurationsNumbersAndDates) {
    auto now = platform::now();
    using std::chrono::seconds;
    EXPECT_EQ(parseSince(std::string("30s"), now), now - seconds(30));
    EXPECT_EQ(parseSince(std::string("1.5h"), now), now - seconds(5400));
    EXPECT_EQ(parseSince(std::string("90"), now), now - seconds(90));
    EXPECT_EQ(parseSince(std::string(" 2m\t"), now), now - seconds(120));
    EXPECT_EQ(parseSince(std::string("0s"), now), now);
    EXPECT_TRUE(parseSince(std::string("2025-03-01T14:05:09Z"), now).has_value());
    // A duration far too large for the clock gives the default Timestamp, not an empty result.
    EXPECT_EQ(parseSince(std::string("1e30d"), now), platform::Timestamp{});
    for (const char* bad : {"5M", "-5m", "5 m", "2025-03-01", "", "   ", "nan", "m"})
        EXPECT_FALSE(parseSince(std::string(bad), now).has_value()) << bad;
}

} // namespace
} // namespace runyard::cli
