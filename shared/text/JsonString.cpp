/*
 * Appends text to a buffer as one quoted JSON string, in a single pass over its UTF-8 bytes. Runs
 * of plain ASCII are copied whole; anything else is measured as a UTF-8 sequence, then copied,
 * escaped, replaced or refused as the style asks.
 */
#include "shared/text/JsonString.h"

#include "shared/text/Utf8.h"

namespace runyard::text {

// On false, `out` keeps the opening quote and whatever was appended before the ill-formed bytes,
// so the caller must discard or truncate it.
bool appendJsonString(std::string& out, std::string_view text, const JsonStringStyle& style) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Printable ASCII but the quote, the backslash and the slash stands as it is: a run of it is
    // appended at once.
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7F && c != '"' && c != '\\' && c != '/';
    };
    for (size_t i = 0; i < text.size();) {
        if (plain(text[i])) {
            size_t end = i + 1;
            while (end < text.size() && plain(text[end]))
                ++end;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // Length 0 means ill-formed; `broken` is then the number of bytes that one U+FFFD (EF BF
        // BD) stands for.
        size_t broken = 1;
        size_t length = validUtf8SequenceLength(text, i, &broken);
        if (length == 0) {
            if (style.invalidUtf8 == InvalidUtf8::reject) return false;
            out += "\xEF\xBF\xBD";
            i += broken;
            continue;
        }
        if (length == 2 && style.escapeC1Controls && static_cast<unsigned char>(text[i]) == 0xC2 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const unsigned char code = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 0xF];
            i += length;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        char c = text[i++];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += style.escapeSlash ? "\\/" : "/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return true;
}

} // namespace runyard::text
