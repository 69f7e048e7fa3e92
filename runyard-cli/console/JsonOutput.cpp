/*
 * Writes a JSON tree by recursing through objects and arrays, so that spacing and string escaping
 * follow JsonStyle instead of the library's dump. Keys and string values share one escaping
 * function, and only the other scalars use the library's text. The print functions encode the
 * whole value first and then hand it over as one line of output.
 */
#include "runyard-cli/console/JsonOutput.h"

#include "runyard-cli/console/ConsoleOutput.h"
#include "shared/text/JsonString.h"
#include "shared/text/Utf8.h"

namespace runyard::cli {

void appendJsonText(std::string& out, std::string_view s, const JsonStyle& style) {
    // JSON on a terminal is read by the terminal too: no raw C1 control reaches it.
    text::appendJsonString(out, s,
                           {.escapeSlash = style.escapeSlash,
                            .invalidUtf8 = text::InvalidUtf8::replace,
                            .escapeC1Controls = stdoutIsTerminal()});
}

namespace {

void appendValue(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    // Does nothing in compact style. In pretty style, level 2 gives a line break and four spaces.
    const auto newline = [&](int level) {
        if (!style.pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
    case Json::value_t::object: {
        // Without this early return, pretty style would put a line break between the two braces.
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The comma goes before each member but the first, so none trails after the last.
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            appendJsonText(out, it.key(), style);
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
        // Back at the array's own depth, so the bracket lines up with the line that opened it, not
        // with the elements.
        newline(depth);
        out += ']';
        return;
    }
    case Json::value_t::string:
        // get_ref gives access to the stored string without copying it.
        appendJsonText(out, value.get_ref<const std::string&>(), style);
        return;
    default:
        // Numbers, booleans and null: the library's own spelling.
        out += value.dump();
        return;
    }
}

} // namespace

std::string encodeJson(const Json& value, JsonStyle style) {
    std::string out;
    appendValue(out, value, style, 0);
    return out;
}

void printJson(const Json& value, JsonStyle style) {
    printLine(encodeJson(value, style));
}
void printJsonToStderr(const Json& value, JsonStyle style) {
    printErrorLine(encodeJson(value, style));
}

std::string jsonDate(platform::Timestamp time) {
    return platform::formatIso8601(time);
}

std::string sanitizeUtf8(std::string_view text) {
    return runyard::text::replaceInvalidUtf8(text);
}

} // namespace runyard::cli
