// Options shared by `new` and `edit`: typographic quotes, the known command types and whether any field was given.
#include <string>

#include <gtest/gtest.h>

#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

TEST(MutationOptions, StraightensTypographicQuotes) {
    EXPECT_EQ(straightenQuotes("echo \u201Chi\u201D \u2018there\u2019 \u00AB"), "echo \"hi\" 'there' \u00AB");
}

TEST(MutationOptions, CommandTypes) {
    EXPECT_EQ(knownCommandTypes().size(), 68u);
    std::string text = validCommandTypesText();
    EXPECT_EQ(text.rfind("ansible, aws, azure, bash", 0), 0u);
    EXPECT_TRUE(text.ends_with("webpack, xcode, yarn, zsh"));
}

TEST(MutationOptions, HasAnyField) {
    CommandMutationOptions options;
    EXPECT_FALSE(options.hasAnyField());
    options.json = true;
    EXPECT_TRUE(options.hasAnyField());
    CommandMutationOptions negative;
    negative.autoRestart = false;
    EXPECT_TRUE(negative.hasAnyField());
}

} // namespace
} // namespace runyard::cli
