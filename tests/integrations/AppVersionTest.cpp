/*
 * Checks how a version and a build number are joined as "version (build)", with 1.0 and 1 filling
 * in for whichever is missing.
 */
#include <gtest/gtest.h>

#include "Runyard/integrations/AppVersion.h"

namespace runyard {
namespace {

TEST(AppVersion, VersionAndBuildFillsMissingParts) {
    EXPECT_EQ(versionAndBuild(QString("2.3.1"), QString("57")), "2.3.1 (57)");
    EXPECT_EQ(versionAndBuild(QString("2.3.1"), std::nullopt), "2.3.1 (1)");
    EXPECT_EQ(versionAndBuild(std::nullopt, std::nullopt), "1.0 (1)");
    // An empty string counts as missing, just like nullopt.
    EXPECT_EQ(versionAndBuild(QString(""), QString("")), "1.0 (1)");
    EXPECT_FALSE(shortVersion().isEmpty());
    EXPECT_TRUE(versionAndBuild().startsWith(shortVersion() + " ("));
}

} // namespace
} // namespace runyard
