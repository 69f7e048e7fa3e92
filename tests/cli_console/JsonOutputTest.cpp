// The tool's JSON writer: key order, escaped slashes, short empty containers, invalid UTF-8 replaced.
#include <string>

#include <gtest/gtest.h>

#include "runyard-cli/console/JsonOutput.h"

namespace runyard::cli {
namespace {

TEST(JsonOutput, PrettyJsonKeepsOrderEscapesSlashesAndLeavesEmptyContainersShort) {
    Json record = Json::object();
    // zeta goes in before alpha, so a writer that sorted its keys would fail the comparison below.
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
    // With both options off, only the escapes that JSON demands are left: quotes, backslashes and
    // control characters.
    EXPECT_EQ(encodeJson(record, {.pretty = false, .escapeSlash = false}),
              "{\"zeta\":\"/Users/me/app\",\"alpha\":[1,true],\"empty\":[],\"nested\":{\"b\":\"caf\u00E9 "
              "\\\"q\\\" \\\\ \\n\\t\\u0001\"}}");
}

TEST(JsonOutput, InvalidUtf8IsReplacedNotDropped) {
    Json record = Json::object();
    // One replacement stands for each byte that can never start a sequence (ff, fe), but one for
    // the whole truncated sequence e2 82.
    record["text"] = std::string("ok\xff\xfe end \xe2\x82 \xf0\x9f\x9a\x80");
    EXPECT_EQ(encodeJson(record, {.pretty = false}),
              "{\"text\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD \xF0\x9F\x9A\x80\"}");
    // ed a0 80 would encode U+D800. After ed only 80 to 9f may follow, so no two of these bytes
    // form a valid beginning and each is replaced separately.
    EXPECT_EQ(sanitizeUtf8("\xed\xa0\x80x"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"); // a surrogate is not UTF-8
}

} // namespace
} // namespace runyard::cli
