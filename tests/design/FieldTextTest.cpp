// How typed text is trimmed and when it counts as empty.
#include <gtest/gtest.h>

#include "Runyard/design/FieldText.h"
#include "Runyard/design/HorizontalSpace.h"

namespace runyard::design {
namespace {

TEST(FieldText, TrimsHorizontalSpaceButNeverLineBreaks) {
    EXPECT_EQ(trimHorizontalSpace(QString::fromUtf8("\t\u00a0 ls \u2003")), "ls");
    EXPECT_EQ(trimHorizontalSpace("  npm start\n"), "npm start\n");
    EXPECT_EQ(trimHorizontalSpace("\n x \n"), "\n x \n");
    EXPECT_TRUE(isBlank(QString::fromUtf8(" \u00a0\t\n\r\u2028\u2029")));
    EXPECT_FALSE(isBlank(QString::fromUtf8("\u00a0a")));
}

} // namespace
} // namespace runyard::design
