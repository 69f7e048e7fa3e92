/*
 * Pins down the text forms of dates and ids, and the lookup of shells and programs, with malformed
 * input beside the good. The stored date form also serves as the yardstick for the ISO 8601
 * parser, whose results are formatted back before they are compared. Parsers and the program
 * search answer with an empty optional when they refuse or find nothing. The shell and search
 * tests each build their own TempEnvironment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <unordered_set>

#include "shared/platform/Dates.h"
#include "shared/platform/ExecutablePath.h"
#include "shared/platform/LoginShell.h"
#include "shared/platform/Uuid.h"
#include "shared/platform/Which.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard::platform;
using namespace std::chrono;

TEST(Dates, StoredFormTruncatesToMillisecondsAndRoundTrips) {
    // 891999 microseconds is one short of 892 milliseconds, so rounding to nearest would show
    // .892.
    auto time = sys_days(year(2026) / 3 / 4) + hours(5) + minutes(6) + seconds(7) + microseconds(891999);
    Timestamp t = truncateToMilliseconds(time_point_cast<system_clock::duration>(time));
    EXPECT_EQ(formatStoredDate(t), "2026-03-04 05:06:07.891"); // never rounded up
    EXPECT_EQ(parseStoredDate("2026-03-04 05:06:07.891"), t);
    EXPECT_EQ(formatIso8601(t), "2026-03-04T05:06:07Z");
    Timestamp n = now();
    // Equality holds only if now() already carries whole milliseconds; finer digits would be lost
    // in the text.
    EXPECT_EQ(parseStoredDate(formatStoredDate(n)), n);

    EXPECT_EQ(formatStoredDate(*parseStoredDate("2026-03-04 05:06:07")), "2026-03-04 05:06:07.000");
    for (const char* bad : {"", "2026-03-04", "2026-13-04 05:06:07.000", "2026-02-30 00:00:00",
                            "x026-03-04 05:06:07", "2026-03-04 05:06:07.123junk"})
        EXPECT_FALSE(parseStoredDate(bad).has_value()) << bad;
}

TEST(Dates, ParsesIso8601WithZonesAndFractions) {
    EXPECT_EQ(formatStoredDate(*parseIso8601("2026-03-04T05:06:07Z")), "2026-03-04 05:06:07.000");
    EXPECT_EQ(formatStoredDate(*parseIso8601("2026-03-04T05:06:07.25Z")), "2026-03-04 05:06:07.250");
    // 07:06:07 at two hours ahead of UTC is 05:06:07 in UTC.
    EXPECT_EQ(formatStoredDate(*parseIso8601("2026-03-04T07:06:07+02:00")), "2026-03-04 05:06:07.000");
    // Without a zone the instant is ambiguous, so the text is refused, not read as UTC.
    EXPECT_FALSE(parseIso8601("2026-03-04T05:06:07").has_value());
    EXPECT_FALSE(parseIso8601("2026-03-04 05:06:07Z").has_value());
}

TEST(Uuid, WritesUpperCaseAndParsesEitherCase) {
    auto id = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::parse(id->toString()), id);
    for (const char* bad :
         {"", "not-a-uuid", "0f8fad5bd9cb469fa16570867728950e", "0f8fad5b-d9cb-469f-a165-70867728950",
          "0f8fad5b-d9cb-469f-a165-70867728950g", "{0f8fad5b-d9cb-469f-a165-70867728950e}"})
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;

    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid r = Uuid::random();
        // Index 14 follows eight digits, a hyphen, four digits and a hyphen: it is the version
        // digit, 4 for random ids.
        EXPECT_EQ(r.toString()[14], '4');
        EXPECT_TRUE(seen.insert(r).second);
    }
    EXPECT_TRUE(Uuid().isNil());
}

TEST(LoginShell, PrefersShellThenPasswordDatabase) {
    runyard::test::TempEnvironment env;
    env.set("SHELL", "/bin/bash");
    EXPECT_EQ(loginShell(), "/bin/bash");
    // An empty SHELL counts as no answer. The fallback differs between machines, so the test asks
    // just for some shell.
    env.set("SHELL", "");
    EXPECT_FALSE(loginShell().empty());
    EXPECT_EQ(loginShellArguments("echo hi"), (std::vector<std::string>{"-l", "-i", "-c", "echo hi"}));
}

TEST(Which, FindsExecutableRegularFilesOnly) {
    runyard::test::TempEnvironment env;
    auto bin = env.root() / "bin";
    auto tool = runyard::test::writeFile(bin / "tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    runyard::test::writeFile(bin / "plain", "not executable");
    std::filesystem::create_directories(bin / "folder");
    // The missing directory comes first, so the search must carry on past it to reach bin.
    std::string path = "/nonexistent:" + bin.string();
    EXPECT_EQ(which("tool", path.c_str()), tool);
    EXPECT_FALSE(which("plain", path.c_str()).has_value());
    EXPECT_FALSE(which("folder", path.c_str()).has_value());
    EXPECT_FALSE(which("", path.c_str()).has_value());
    // A name that is already a path is found even with an empty search path.
    EXPECT_EQ(which(tool.string(), ""), tool);
    EXPECT_TRUE(which("sh").has_value());
    EXPECT_TRUE(currentExecutablePath().is_absolute());
}
