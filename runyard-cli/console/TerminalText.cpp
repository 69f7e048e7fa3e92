#include "runyard-cli/console/TerminalText.h"

#include "runyard-cli/console/CommandSupport.h"

namespace runyard::cli {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

} // namespace

std::string withoutControlCharacters(std::string_view text) {
    const std::string valid = sanitizeUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += replacementCharacter;
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            out += replacementCharacter; // U+0080 … U+009F
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string shown(std::string_view text) {
    return stdoutIsTerminal() ? withoutControlCharacters(text) : std::string(text);
}

} // namespace runyard::cli
