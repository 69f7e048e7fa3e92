#include "runyard-cli/console/LogText.h"

#include "runyard-cli/console/CommandSupport.h"

namespace runyard::cli {

namespace {

constexpr char esc = '\x1b';

// Length of the UTF-8 sequence that starts with `lead` (1 for anything that is not a lead byte).
size_t codePointLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

enum class Mode { strip, keepColour };

bool isSgrParameter(char c) {
    return (c >= '0' && c <= '9') || c == ';' || c == ':';
}

std::string filterEscapes(std::string_view text, Mode mode) {
    if (mode == Mode::strip && text.find(esc) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c != esc) {
            unsigned char u = static_cast<unsigned char>(c);
            if (mode == Mode::keepColour) {
                // Other C0 controls (but tab), DEL and the C1 controls U+0080-U+009F are dropped too.
                if ((u < 0x20 && c != '\t') || u == 0x7f) {
                    ++i;
                    continue;
                }
                if (u == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    i += 2;
                    continue;
                }
            }
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= n) break; // a lone ESC at the end
        char kind = text[i + 1];
        if (kind == '[') {
            size_t j = i + 2;
            while (j < n && !(text[j] >= 0x40 && text[j] <= 0x7e))
                ++j;
            if (j >= n) break; // unfinished sequence at the end
            if (mode == Mode::keepColour && text[j] == 'm') {
                bool plain = true;
                for (size_t k = i + 2; k < j; ++k)
                    plain = plain && isSgrParameter(text[k]);
                if (plain) out.append(text.substr(i, j + 1 - i));
            }
            i = j + 1;
        } else if (kind == ']') {
            size_t j = i + 2;
            bool resumed = false;
            while (j < n) {
                if (text[j] == '\a') {
                    ++j;
                    break;
                }
                if (text[j] == esc) {
                    if (j + 1 < n && text[j + 1] == '\\') {
                        j += 2;
                        break;
                    }
                    // An ESC followed by anything else ends the command there; the character after
                    // it is handled as the next character of the text.
                    ++j;
                    resumed = true;
                    break;
                }
                ++j;
            }
            i = j;
            if (!resumed && j >= n) break;
        } else {
            i += 1 + codePointLength(static_cast<unsigned char>(kind));
        }
    }
    return out;
}

} // namespace

std::string stripANSI(std::string_view text) {
    if (text.find(esc) == std::string_view::npos) return std::string(text);
    return filterEscapes(text, Mode::strip);
}

std::string keepColourSequencesOnly(std::string_view text) {
    return filterEscapes(text, Mode::keepColour);
}

std::string printableCapturedText(std::string_view text) {
    return stdoutIsTerminal() ? keepColourSequencesOnly(text) : stripANSI(text);
}

} // namespace runyard::cli
