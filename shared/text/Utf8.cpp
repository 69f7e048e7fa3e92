/*
 * Reads UTF-8 one sequence at a time: the lead byte fixes how many bytes must follow and which
 * range the second may take. The repair function builds on that check, copying good sequences and
 * writing one U+FFFD for a broken one. It steps on by the valid or the broken length, both at
 * least 1, so its loop ends.
 */
#include "shared/text/Utf8.h"

namespace runyard::text {

size_t validUtf8SequenceLength(std::string_view text, size_t i, size_t* brokenLength, bool* cutShort) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    size_t broken = 1;
    if (cutShort) *cutShort = false;
    const auto fail = [&] {
        if (brokenLength) *brokenLength = broken;
        return size_t{0};
    };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t need;
    // Narrowed for four leads: E0 80 would be overlong, ED A0 a surrogate, F0 80 overlong, F4 90
    // past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return fail();
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size()) {
            if (cutShort) *cutShort = true;
            return fail();
        }
        unsigned char c = byte(i + k);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (c < min || c > max) return fail();
        // Bytes accepted so far: E2 82 41 fails at k = 2 with 2, so 41 is read again.
        broken = k + 1;
    }
    return need + 1;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t broken = 1;
        size_t length = validUtf8SequenceLength(text, i, &broken);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += broken;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace runyard::text
