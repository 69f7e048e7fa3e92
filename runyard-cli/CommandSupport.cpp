/*
 * Prepares the text a command-line program writes to its two standard streams: styled messages,
 * plain lines and JSON. The styling and encoding functions only build strings; writeLine is the
 * one place that sends them out. The JSON encoder and sanitizeUtf8 both rely on
 * validSequenceLength, so broken UTF-8 is replaced by the same rule in each, one U+FFFD per broken
 * sequence.
 */
#include "runyard-cli/CommandSupport.h"

#include <unistd.h>

#include <cstdio>

namespace runyard::cli {

// Throws instead of calling exit(), so that the destructors of the callers' locals run while the
// stack unwinds to the handler.
void exitWith(int status) {
    throw ExitRequest(status);
}

bool stdoutIsTerminal() {
    // Asked once and kept, so a stdout redirected after the first call goes unnoticed.
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

std::string styled(std::string_view code, std::string_view text) {
    // Piped or redirected output gets the bare text, with no escape codes in it.
    if (!stdoutIsTerminal()) return std::string(text);
    std::string out;
    out.reserve(code.size() + text.size() + ansi::reset.size());
    out.append(code).append(text).append(ansi::reset);
    return out;
}

std::string styledPrefix(std::string_view code, std::string_view label, std::string_view message) {
    std::string out = styled(code, label);
    out += ' ';
    out.append(message);
    return out;
}

std::string styledError(std::string_view message) {
    return styledPrefix(ansi::red, "Error:", message);
}
std::string styledSuccess(std::string_view message) {
    return styledPrefix(ansi::green, "\u2713", message);
}
std::string styledWarning(std::string_view message) {
    return styledPrefix(ansi::yellow, "\u26A0", message);
}

namespace {

void writeLine(FILE* stream, std::string_view text) {
    // The newline joins the text before the single fwrite, so the two go out together; the flush
    // makes the line appear at once even where the stream is fully buffered, as stdout is on a
    // pipe.
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there do not form one. `prefix`
// receives how many bytes belong to the broken sequence (at least 1), so they are replaced as one.
size_t validSequenceLength(std::string_view s, size_t i, size_t& prefix) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Read without a bounds check: the caller must pass an `i` below s.size(), as both loops here
    // do.
    unsigned char lead = byte(i);
    prefix = 1;
    if (lead < 0x80) return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so they end
    // in the last branch as broken.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // The second byte's range shuts out overlong forms (after E0 and F0), surrogates (after
        // ED) and code points above U+10FFFF (after F4).
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        unsigned char c = byte(i + k);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (c < min || c > max) return 0;
        // Counts the bytes accepted so far. For E2 82 41 the second byte passes and sets 2, then
        // 41 fails: the caller replaces two bytes with one U+FFFD and reads the "A" afresh.
        prefix = k + 1;
    }
    return need + 1;
}

void appendEscapedString(std::string& out, std::string_view s, const JsonStyle& style) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        size_t prefix = 1;
        size_t len = validSequenceLength(s, i, prefix);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += prefix;
            continue;
        }
        if (len > 1) {
            out.append(s.substr(i, len));
            i += len;
            continue;
        }
        char c = s[i++];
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
}

// Writes `value` by recursion. `depth` is the level of the value itself: its members are indented
// one level deeper, two spaces each, and its closing bracket returns to `depth`. Empty containers
// stay on one line even in the pretty style.
void appendValue(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    const auto newline = [&](int level) {
        if (!style.pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            appendEscapedString(out, it.key(), style);
            out += style.pretty ? " : " : ":";
            appendValue(out, it.value(), style, depth + 1);
        }
        newline(depth);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            appendValue(out, element, style, depth + 1);
        }
        newline(depth);
        out += ']';
        return;
    }
    case Json::value_t::string:
        // Not left to dump(), which knows nothing of style.escapeSlash.
        appendEscapedString(out, value.get_ref<const std::string&>(), style);
        return;
    default:
        // Numbers, booleans and null: the library's own spelling.
        out += value.dump();
        return;
    }
}

} // namespace

void printLine(std::string_view text) {
    writeLine(stdout, text);
}
void printErrorLine(std::string_view text) {
    writeLine(stderr, text);
}

std::string encodeJson(const Json& value, JsonStyle style) {
    std::string out;
    appendValue(out, value, style, 0);
    return out;
}

void printJson(const Json& value, JsonStyle style) {
    writeLine(stdout, encodeJson(value, style));
}
void printJsonToStderr(const Json& value, JsonStyle style) {
    writeLine(stderr, encodeJson(value, style));
}

std::string jsonDate(platform::Timestamp time) {
    return platform::formatIso8601(time);
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    // Only a first guess: a single broken byte grows into the three bytes of U+FFFD.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t prefix = 1;
        size_t len = validSequenceLength(text, i, prefix);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += prefix;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace runyard::cli
