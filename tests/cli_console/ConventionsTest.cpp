// The tool's JSON writer, text helpers and option validators, tested in-process.
#include <gtest/gtest.h>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

TEST(CliConventions, PrettyJsonKeepsOrderEscapesSlashesAndLeavesEmptyContainersShort) {
    Json record = Json::object();
    record["zeta"] = "/Users/me/app";
    record["alpha"] = Json::array({1, true});
    record["empty"] = Json::array();
    record["nested"] = {{"b", "caf\u00E9 \"q\" \\ \n\t\x01"}};
    EXPECT_EQ(encodeJson(record), "{\n"
                                  "  \"zeta\" : \"\\/Users\\/me\\/app\",\n"
                                  "  \"alpha\" : [\n"
                                  "    1,\n"
                                  "    true\n"
                                  "  ],\n"
                                  "  \"empty\" : [],\n"
                                  "  \"nested\" : {\n"
                                  "    \"b\" : \"caf\u00E9 \\\"q\\\" \\\\ \\n\\t\\u0001\"\n"
                                  "  }\n"
                                  "}");
    // Compact output drops the line breaks and the spaces around colons, and escapeSlash = false
    // leaves the slashes bare. The other escapes stay, since JSON requires them.
    EXPECT_EQ(encodeJson(record, {.pretty = false, .escapeSlash = false}),
              "{\"zeta\":\"/Users/me/app\",\"alpha\":[1,true],\"empty\":[],\"nested\":{\"b\":\"caf\u00E9 "
              "\\\"q\\\" \\\\ \\n\\t\\u0001\"}}");
}

TEST(CliConventions, InvalidUtf8IsReplacedNotDropped) {
    Json record = Json::object();
    // The bytes ff and fe cannot occur in UTF-8 and become one replacement character each. The
    // cut-off pair e2 82 becomes a single one, and the complete four-byte rocket passes unchanged.
    record["text"] = std::string("ok\xff\xfe end \xe2\x82 \xf0\x9f\x9a\x80");
    EXPECT_EQ(encodeJson(record, {.pretty = false}),
              "{\"text\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD \xF0\x9F\x9A\x80\"}");
    EXPECT_EQ(sanitizeUtf8("\xed\xa0\x80x"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"); // a surrogate is not UTF-8
}

TEST(CliConventions, StylingIsOffWithoutATerminal) {
    // Standard output of a test is never a terminal under CTest.
    if (stdoutIsTerminal()) GTEST_SKIP();
    // The word or symbol in front remains without styling, so the message still tells errors from
    // warnings.
    EXPECT_EQ(styledError("x"), "Error: x");
    EXPECT_EQ(styledSuccess("done"), "\u2713 done");
    EXPECT_EQ(styledWarning("careful"), "\u26A0 careful");
    EXPECT_EQ(bold("t"), "t");
}

TEST(CliConventions, CharacterWidthsCountWhatUsersSee) {
    // Four visible characters: e with its combining accent, the family held together by zero-width
    // joiners, the space and x.
    EXPECT_EQ(characterCount("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467 x"), 4u);
    // Three characters in five bytes still get two spaces; counting bytes would add none.
    EXPECT_EQ(padRight("\u00E9t\u00E9", 5), "\u00E9t\u00E9  ");
    EXPECT_EQ(padRight("toolong", 3), "toolong");
    EXPECT_EQ(padOrCut("toolong", 3), "too");
    EXPECT_EQ(firstCharacters("a\U0001F680bc", 2), "a\U0001F680");
    // The line feed is no blank here, so trimming from the right stops at once and the space
    // before it stays.
    EXPECT_EQ(trimBlanks("\u00A0\t x \n"), "x \n");
    EXPECT_EQ(trimBlanksAndLineBreaks("\u2028 x \r\n"), "x");
}

TEST(CliConventions, QuoteStraighteningAndIntegers) {
    // Only curly quotes change; the guillemet U+00AB is left alone.
    EXPECT_EQ(straightenQuotes("echo \u201Chi\u201D \u2018there\u2019 \u00AB"), "echo \"hi\" 'there' \u00AB");
    EXPECT_EQ(parseDecimalInteger("-3"), -3);
    EXPECT_EQ(parseDecimalInteger("+7"), 7);
    EXPECT_EQ(parseDecimalInteger("abc"), std::nullopt);
    // A single sign is allowed, directly before the digits.
    EXPECT_EQ(parseDecimalInteger("+-1"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger(" 1"), std::nullopt);
}

TEST(CliConventions, CommandTypes) {
    // An exact count, so adding or removing a command type means changing this number too.
    EXPECT_EQ(knownCommandTypes().size(), 68u);
    std::string text = validCommandTypesText();
    EXPECT_EQ(text.rfind("ansible, aws, azure, bash", 0), 0u);
    EXPECT_TRUE(text.ends_with("webpack, xcode, yarn, zsh"));
}

TEST(CliConventions, HasAnyField) {
    CommandMutationOptions options;
    EXPECT_FALSE(options.hasAnyField());
    options.json = true;
    EXPECT_TRUE(options.hasAnyField());
    CommandMutationOptions negative;
    // An explicit false counts as given, so the field has to tell "unset" from "false".
    negative.autoRestart = false;
    EXPECT_TRUE(negative.hasAnyField());
}

} // namespace
} // namespace runyard::cli
