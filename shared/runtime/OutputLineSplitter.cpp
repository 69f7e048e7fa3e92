#include "shared/runtime/OutputLineSplitter.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runyard {

namespace {

constexpr uint8_t lineFeed = 10;
constexpr uint8_t carriageReturn = 13;
constexpr const char* replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// Index of the first byte with the high bit set, or size.
size_t asciiPrefix(const unsigned char* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// Length of the well-formed sequence at s[0] (1-4), or 0 when ill-formed; `maximal` is then set to the
// length of the maximal subpart to replace with one U+FFFD.
inline __attribute__((always_inline)) size_t sequenceLength(const unsigned char* s, size_t n,
                                                            size_t& maximal) {
    const unsigned char b = s[0];
    size_t need;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        need = 1;
    else if (b == 0xE0)
        need = 2, lower = 0xA0;
    else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        need = 2;
    else if (b == 0xED)
        need = 2, upper = 0x9F;
    else if (b == 0xF0)
        need = 3, lower = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
        need = 3;
    else if (b == 0xF4)
        need = 3, upper = 0x8F;
    else {
        maximal = 1;
        return 0;
    }
    size_t j = 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        const unsigned char lo = k == 0 ? lower : 0x80, hi = k == 0 ? upper : 0xBF;
        if (j >= n || s[j] < lo || s[j] > hi) {
            maximal = j;
            return 0;
        }
    }
    return j;
}

// Where to cut a full carry so that no character is split: before an unfinished sequence at its end.
size_t characterBoundary(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const uint8_t b = bytes[n - back];
        if ((b & 0xC0) == 0x80) continue; // continuation byte: look further back
        size_t maximal = 0;
        const bool lead = b >= 0xC2 && b <= 0xF4;
        if (lead && sequenceLength(bytes.data() + n - back, back, maximal) == 0 && maximal == back)
            return n - back; // a valid but unfinished character: keep it for the next piece
        return n;
    }
    return n;
}

// For each lead byte of a multi-byte sequence: its length and the range of its second byte.
struct LeadByte {
    uint8_t length = 0; // 0: not a lead byte
    uint8_t lower = 0;
    uint8_t span = 0; // upper - lower
};
constexpr std::array<LeadByte, 256> makeLeadBytes() {
    std::array<LeadByte, 256> table{};
    for (int b = 0xC2; b <= 0xDF; ++b)
        table[b] = {2, 0x80, 0x3F};
    for (int b = 0xE0; b <= 0xEF; ++b)
        table[b] = {3, 0x80, 0x3F};
    table[0xE0] = {3, 0xA0, 0x1F};
    table[0xED] = {3, 0x80, 0x1F};
    for (int b = 0xF0; b <= 0xF4; ++b)
        table[b] = {4, 0x80, 0x3F};
    table[0xF0] = {4, 0x90, 0x2F};
    table[0xF4] = {4, 0x80, 0x0F};
    return table;
}
constexpr std::array<LeadByte, 256> leadBytes = makeLeadBytes();
// The third and fourth bytes (little-endian word) must be continuation bytes when the length needs them.
constexpr uint32_t continuationMask[5] = {0, 0, 0, 0x00C00000u, 0xC0C00000u};
constexpr uint32_t continuationBits[5] = {0, 0, 0, 0x00800000u, 0x80800000u};

// The first "\n" or "\r" in [p, end), or end; checks the UTF-8 on the way and clears `valid` when
// it meets an ill-formed sequence. A sequence cut off by `end` also clears it: the caller re-checks a
// line that continues in the next chunk as a whole.
const uint8_t* scanLine(const uint8_t* p, const uint8_t* end, bool& valid) {
    while (true) {
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8(static_cast<char>(lineFeed));
        const __m128i cr = _mm_set1_epi8(static_cast<char>(carriageReturn));
        while (end - p >= 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            unsigned terminators = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
            unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
            if ((terminators | high) == 0) {
                p += 16;
                continue;
            }
            unsigned t = terminators ? static_cast<unsigned>(__builtin_ctz(terminators)) : 16;
            unsigned h = high ? static_cast<unsigned>(__builtin_ctz(high)) : 16;
            if (t < h) return p + t;
            p += h;
            goto multibyte;
        }
#endif
        while (p < end) {
            if (*p == lineFeed || *p == carriageReturn) return p;
            if (*p >= 0x80) goto multibyte;
            ++p;
        }
        return end;
    multibyte:
        if (end - p >= 4) {
            // Well-formed sequences checked without branching on their length; anything else takes
            // the exact path below.
            const LeadByte lead = leadBytes[*p];
            uint32_t word;
            std::memcpy(&word, p, 4);
            const uint8_t second = p[1];
            const bool ok = lead.length != 0 && static_cast<uint8_t>(second - lead.lower) <= lead.span &&
                            (word & continuationMask[lead.length]) == continuationBits[lead.length];
            if (ok) {
                p += lead.length;
                continue;
            }
        }
        size_t maximal = 0;
        size_t length = sequenceLength(p, static_cast<size_t>(end - p), maximal);
        if (length) {
            p += length;
        } else {
            valid = false;
            p += maximal;
        }
    }
}

} // namespace

bool OutputLineSplitter::isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        i += asciiPrefix(s + i, n - i);
        if (i >= n) break;
        size_t maximal = 0;
        size_t length = sequenceLength(s + i, n - i, maximal);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string OutputLineSplitter::decodeUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        size_t ascii = asciiPrefix(s + i, n - i);
        out.append(bytes.data() + i, ascii);
        i += ascii;
        if (i >= n) break;
        size_t maximal = 0;
        size_t length = sequenceLength(s + i, n - i, maximal);
        if (length) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            out.append(replacementCharacter);
            i += maximal;
        }
    }
    return out;
}

template <class Emit> void OutputLineSplitter::split(std::span<const uint8_t> chunk, Emit&& emit) {
    // Emits bytes as one line: as they are when well-formed, else decoded with replacements.
    auto emitBytes = [&](const uint8_t* data, size_t length, bool valid) {
        std::string_view view(reinterpret_cast<const char*>(data), length);
        if (valid) {
            emit(view);
        } else {
            scratch_ = decodeUtf8(view);
            emit(std::string_view(scratch_));
        }
    };
    auto carryView = [&](size_t length) {
        return std::string_view(reinterpret_cast<const char*>(carry_.data()), length);
    };
    // Adds bytes to the carried line, cutting it into 1 MiB pieces so that it never grows past that.
    auto carryBounded = [&](const uint8_t* data, size_t length) {
        while (carry_.size() + length > maxLineBytes) {
            const size_t room = maxLineBytes - carry_.size();
            carry_.insert(carry_.end(), data, data + room);
            data += room;
            length -= room;
            const size_t cut = characterBoundary(carry_);
            emitBytes(carry_.data(), cut, isValidUtf8(carryView(cut)));
            carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(cut));
        }
        carry_.insert(carry_.end(), data, data + length);
    };

    const uint8_t* p = chunk.data();
    const uint8_t* const end = p + chunk.size();
    while (p < end) {
        if (*p == lineFeed && lastWasCarriageReturn_ && carry_.empty()) {
            // Completes a "\r\n" whose line ended at the "\r".
            lastWasCarriageReturn_ = false;
            ++p;
            continue;
        }
        bool valid = true;
        const uint8_t* terminator = scanLine(p, end, valid);
        const size_t length = static_cast<size_t>(terminator - p);
        if (terminator == end) {
            lastWasCarriageReturn_ = false;
            carryBounded(p, length);
            break;
        }
        if (carry_.empty() && length <= maxLineBytes) {
            emitBytes(p, length, valid);
        } else {
            carryBounded(p, length);
            emitBytes(carry_.data(), carry_.size(), isValidUtf8(carryView(carry_.size())));
            carry_.clear();
        }
        lastWasCarriageReturn_ = *terminator == carriageReturn;
        p = terminator + 1;
    }
}

void OutputLineSplitter::feedEach(std::span<const uint8_t> chunk,
                                  const std::function<void(std::string_view)>& onLine) {
    split(chunk, onLine);
}

std::vector<std::string> OutputLineSplitter::feed(std::span<const uint8_t> chunk) {
    std::vector<std::string> lines;
    lines.reserve(chunk.size() / 64 + 1);
    split(chunk, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> OutputLineSplitter::feed(std::string_view chunk) {
    return feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
}

std::optional<std::string> OutputLineSplitter::finish() {
    if (carry_.empty()) return std::nullopt;
    std::string line =
        decodeUtf8(std::string_view(reinterpret_cast<const char*>(carry_.data()), carry_.size()));
    carry_.clear();
    return line;
}

} // namespace runyard
