#pragma once
// JSON string literals written by hand where the layout of a library's dump is not the one we need.
#include <string>
#include <string_view>

namespace runyard::text {

enum class InvalidUtf8 { replace, reject };

struct JsonStringStyle {
    bool escapeSlash = true; // "/" as "\/"
    InvalidUtf8 invalidUtf8 = InvalidUtf8::replace;
};

// Appends `text` as a quoted JSON string: the standard escapes, control characters as \u00XX, everything
// else (also non-ASCII) as it is. Broken UTF-8 becomes U+FFFD, or, with InvalidUtf8::reject, makes the
// call return false (`out` then holds a partial literal).
bool appendJsonString(std::string& out, std::string_view text, const JsonStringStyle& style = {});

} // namespace runyard::text
