/*
 * Replaces control characters in a single pass over text whose UTF-8 has been repaired first. The
 * callers differ only in what stands in for a control and whether a tab survives.
 */
#include "runyard-cli/console/TerminalText.h"

#include <cstdio>

#include "runyard-cli/console/CommandSupport.h"

namespace runyard::cli {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// `text` as valid UTF-8 with each control character (C0, DEL, C1; tab too unless `keepTab`) replaced by
// what `replace` makes of its code point.
template <class Replace> std::string replacingControls(std::string_view text, bool keepTab, Replace replace) {
    // Repair must come first: the scan below recognises a C1 control by its two-byte form, and
    // copies the bytes of other multi-byte characters one by one.
    const std::string valid = sanitizeUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        if ((c < 0x20 && !(keepTab && c == '\t')) || c == 0x7F) {
            out += replace(c);
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            // After 0xC2 the second byte equals the code point: C2 85 is U+0085, so that byte
            // alone is passed on.
            out += replace(static_cast<unsigned char>(valid[i + 1])); // U+0080 … U+009F
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string escapeOf(unsigned char code) {
    switch (code) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, code < 0x80 ? "\\x%02X" : "\\u%04X", code);
    return buffer;
}

} // namespace

std::string withoutControlCharacters(std::string_view text) {
    return replacingControls(text, true, [](unsigned char) { return std::string(replacementCharacter); });
}

std::string tableCell(std::string_view text) {
    // A tab is escaped here as well, since its width on screen depends on the column where it
    // starts.
    return replacingControls(text, false, escapeOf);
}

std::string shown(std::string_view text) {
    return stdoutIsTerminal() ? withoutControlCharacters(text) : std::string(text);
}

} // namespace runyard::cli
