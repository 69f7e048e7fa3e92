#include "Runyard/engine/supervision/OutputIntake.h"

#include <algorithm>

namespace runyard {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The length of the valid sequence at `p` (1-4), 0 when the bytes there are invalid, or -k when the
// k bytes left form the valid beginning of a longer sequence.
int sequenceAt(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (static_cast<size_t>(k) >= left) return -k;
        const unsigned char next = p[k];
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) return 0;
    }
    return length;
}

} // namespace

size_t appendValidUtf8(std::string& out, std::string_view bytes, bool final) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0, runStart = 0;
    while (i < n) {
        // Fast path over ASCII.
        while (i < n && data[i] < 0x80)
            ++i;
        if (i >= n) break;
        int length = sequenceAt(data + i, n - i);
        if (length > 0) {
            i += static_cast<size_t>(length);
            continue;
        }
        out.append(bytes.substr(runStart, i - runStart));
        if (length < 0) {
            // An incomplete character at the very end.
            if (final) {
                out.append(replacementCharacter);
                return 0;
            }
            return n - i;
        }
        out.append(replacementCharacter);
        ++i;
        runStart = i;
    }
    out.append(bytes.substr(runStart, n - runStart));
    return 0;
}

size_t endOfLastLine(std::string_view text) {
    for (size_t i = text.size(); i > 0; --i) {
        const unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if (c >= 0x0A && c <= 0x0D) return i;
        if (c == 0x85 && i >= 2 && static_cast<unsigned char>(text[i - 2]) == 0xC2) return i;
        if ((c == 0xA8 || c == 0xA9) && i >= 3 && static_cast<unsigned char>(text[i - 2]) == 0x80 &&
            static_cast<unsigned char>(text[i - 3]) == 0xE2)
            return i;
    }
    return 0;
}

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 4);
    if (!carry_.empty()) {
        // Complete the carried character with the first bytes of this read.
        const size_t carried = carry_.size();
        std::string joined = carry_;
        joined.append(bytes.substr(0, std::min<size_t>(bytes.size(), 4 - carried)));
        carry_.clear();
        const int length = sequenceAt(reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
        if (length < 0) {
            carry_ = std::move(joined); // still incomplete: this read was too short to finish it
            return out;
        }
        if (length > 0) {
            out.append(joined, 0, static_cast<size_t>(length));
            bytes.remove_prefix(static_cast<size_t>(length) - carried);
        } else {
            out.append(replacementCharacter); // the carried bytes are not continued: invalid
        }
    }
    const size_t pending = appendValidUtf8(out, bytes, false);
    if (pending > 0) carry_.assign(bytes.substr(bytes.size() - pending));
    return out;
}

std::string Utf8StreamDecoder::finish() {
    std::string out;
    if (!carry_.empty()) appendValidUtf8(out, carry_, true);
    carry_.clear();
    return out;
}

} // namespace runyard
