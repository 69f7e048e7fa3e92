#pragma once
// JSON string literals written by hand where the layout of a library's dump is not the one we need.
#include <string>
#include <string_view>

namespace runyard::text {

enum class InvalidUtf8 { replace, reject };

struct JsonStringStyle {
    bool escapeSlash = true; // "/" as "\/"
    InvalidUtf8 invalidUtf8 = InvalidUtf8::replace;
    // The C1 control characters (U+0080 to U+009F) as \u00XX too: a terminal takes U+009B for the start
    // of a control sequence, so JSON meant for one keeps them escaped like the C0 controls.
    bool escapeC1Controls = false;
};

// Appends `text` as a quoted JSON string: the standard escapes, C0 control characters as \u00XX, everything
// else (also non-ASCII) as it is. Broken UTF-8 becomes U+FFFD, or, with InvalidUtf8::reject, makes the
// call return false (`out` then holds a partial literal).
bool appendJsonString(std::string& out, std::string_view text, const JsonStringStyle& style = {});

} // namespace runyard::text
