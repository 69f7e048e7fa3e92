#pragma once
// The tool's JSON writer: key order kept, slashes escaped, invalid UTF-8 replaced, dates in UTC.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/platform/Dates.h"

namespace runyard::cli {

// Records are built as ordered_json objects, so keys stay in the order they were set (declaration
// order); leave a key out instead of writing null for an absent field.
using Json = nlohmann::ordered_json;

struct JsonStyle {
    bool pretty = true;      // one member per line, two-space indentation, "key" : value
    bool escapeSlash = true; // "/" written as "\/"
};

// Encodes `value`. Strings that are not valid UTF-8 have each bad sequence replaced by U+FFFD;
// non-ASCII is written as UTF-8, control characters escaped. Never fails.
std::string encodeJson(const Json& value, JsonStyle style = {});

// Appends `text` as a JSON string literal, escaped as encodeJson escapes every string (for records
// written field by field, many a second).
void appendJsonText(std::string& out, std::string_view text, const JsonStyle& style = {});

// Encodes `value` and prints it followed by one newline on standard output / standard error.
void printJson(const Json& value, JsonStyle style = {});
void printJsonToStderr(const Json& value, JsonStyle style = {});

// A date as the tool writes it in JSON: ISO 8601 in UTC, whole seconds, "Z" (2025-01-31T23:59:59Z).
std::string jsonDate(platform::Timestamp time);

// Text with every invalid UTF-8 sequence replaced by U+FFFD (valid text comes back unchanged).
std::string sanitizeUtf8(std::string_view text);

} // namespace runyard::cli
