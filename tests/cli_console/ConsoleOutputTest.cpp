// Styled lines carry no escape sequences when standard output is not a terminal.
#include <gtest/gtest.h>

#include "runyard-cli/console/ConsoleOutput.h"

namespace runyard::cli {
namespace {

TEST(ConsoleOutput, StylingIsOffWithoutATerminal) {
    // Standard output of a test is never a terminal under CTest.
    if (stdoutIsTerminal()) GTEST_SKIP();
    EXPECT_EQ(styledError("x"), "Error: x");
    EXPECT_EQ(styledSuccess("done"), "\u2713 done");
    EXPECT_EQ(styledWarning("careful"), "\u26A0 careful");
    EXPECT_EQ(bold("t"), "t");
}

} // namespace
} // namespace runyard::cli
