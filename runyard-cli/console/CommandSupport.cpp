/*
 * Gives commands their console output and their way out. Text passes through the styling helpers
 * to printLine or printErrorLine, and JSON is encoded by a recursive writer first; both end in one
 * function that writes and flushes a whole line. Colour depends on a terminal check made once per
 * process, the only state kept here. Exiting is an exception, so it unwinds through the caller.
 */
#include "runyard-cli/console/CommandSupport.h"

#include "shared/text/JsonString.h"
#include "shared/text/Utf8.h"

#include <unistd.h>

#include <cstdio>

namespace runyard::cli {

// Locals are destroyed on the way out, which a direct std::exit would skip. A catch (...) between
// the call and the handler would cancel the exit.
void exitWith(int status) {
    throw ExitRequest(status);
}

bool stdoutIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

// Away from a terminal the text comes back unchanged, so piped output holds no escape codes.
std::string styled(std::string_view code, std::string_view text) {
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

// Text and newline go out in one write, and the flush lets a reader on a pipe see the line at
// once. Writing by length keeps embedded zero bytes.
void writeLine(FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Invalid UTF-8 is replaced, where the library's own dump would throw by default, so a name with a
// stray byte still prints.
void appendEscapedString(std::string& out, std::string_view s, const JsonStyle& style) {
    text::appendJsonString(out, s,
                           {.escapeSlash = style.escapeSlash, .invalidUtf8 = text::InvalidUtf8::replace});
}

// depth is the level of the value itself; its members sit one deeper. In pretty style {"a":[1]}
// puts "a" after two spaces, 1 after four, and the closing bracket after two. Compact style adds
// no whitespace.
void appendValue(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    const auto newline = [&](int level) {
        if (!style.pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
    case Json::value_t::object: {
        // Without this case, pretty style would split an empty object over two lines.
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

// Returns no trailing newline; the print functions add it.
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
    return runyard::text::replaceInvalidUtf8(text);
}

} // namespace runyard::cli
