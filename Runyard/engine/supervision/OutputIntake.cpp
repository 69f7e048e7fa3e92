#include "Runyard/engine/supervision/OutputIntake.h"

#include <algorithm>

#include "shared/text/Utf8.h"

namespace runyard {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The length of the valid sequence at `i` (1-4), 0 when the bytes there are invalid, or -k when the k
// bytes left form the valid beginning of a longer sequence.
int sequenceAt(std::string_view bytes, size_t i) {
    size_t broken = 1;
    bool cutShort = false;
    const size_t length = text::validUtf8SequenceLength(bytes, i, &broken, &cutShort);
    if (length > 0) return static_cast<int>(length);
    return cutShort ? -static_cast<int>(broken) : 0;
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
        int length = sequenceAt(bytes, i);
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
        const int length = sequenceAt(joined, 0);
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
