/*
 * Turns the colour sequences of a line into plain text with style runs, and measures that plain
 * text without styling it. render() drops operating-system commands first, then walks the rest
 * with one running AnsiStyleState: applyCodes() changes it at each sequence, and each stretch of
 * text takes a copy. The two length functions must agree with the text ansi::plainText() gives,
 * because OutputChunk stores their result and cuts its converted text by it.
 */
#include "Runyard/detail/text/AnsiStyler.h"

#include "Runyard/engine/output/AnsiEscapes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace runyard::AnsiStyler {

namespace {

using ansi::escape;

QColor fraction(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// Clamps while the value is still 64 bits wide: 5000000000 becomes 255, where narrowing to int
// first would lose the real size.
int clampComponent(qint64 value) {
    return int(std::clamp<qint64>(value, 0, 255));
}

} // namespace

// The table is built on the first call, which C++ makes safe between threads. A code outside the
// range gives an invalid QColor.
QColor standardColor(int code) {
    static const std::array<QColor, 8> table = {
        fraction(0, 0, 0),       fraction(0.8, 0.2, 0.2), fraction(0.2, 0.8, 0.2), fraction(0.8, 0.8, 0.2),
        fraction(0.4, 0.5, 0.9), fraction(0.8, 0.4, 0.8), fraction(0.4, 0.8, 0.8), fraction(0.9, 0.9, 0.9)};
    return code >= 30 && code <= 37 ? table[size_t(code - 30)] : QColor();
}

QColor brightColor(int code) {
    static const std::array<QColor, 8> table = {
        fraction(0.5, 0.5, 0.5), fraction(1, 0.4, 0.4), fraction(0.4, 1, 0.4), fraction(1, 1, 0.4),
        fraction(0.6, 0.7, 1),   fraction(1, 0.6, 1),   fraction(0.6, 1, 1),   fraction(1, 1, 1)};
    return code >= 90 && code <= 97 ? table[size_t(code - 90)] : QColor();
}

QColor color256(qint64 index) {
    static const std::array<QColor, 16> system = {
        fraction(0, 0, 0),       fraction(0.8, 0, 0),   fraction(0, 0.8, 0),   fraction(0.8, 0.8, 0),
        fraction(0, 0, 0.8),     fraction(0.8, 0, 0.8), fraction(0, 0.8, 0.8), fraction(0.8, 0.8, 0.8),
        fraction(0.5, 0.5, 0.5), fraction(1, 0, 0),     fraction(0, 1, 0),     fraction(1, 1, 0),
        fraction(0, 0, 1),       fraction(1, 0, 1),     fraction(0, 1, 1),     fraction(1, 1, 1)};
    if (index < 0 || index > 255) return QColor(255, 255, 255);
    if (index < 16) return system[size_t(index)];
    if (index < 232) {
        // The index less 16 is a three-digit number in base 6, red first. Index 208 gives k = 192,
        // digits 5, 2 and 0, and so the colour (255, 135, 0). The levels are 0, 95, 135, 175, 215
        // and 255: the step from 0 to 1 is larger than the others, hence the special case.
        const int k = int(index) - 16;
        auto component = [](int c) { return c == 0 ? 0 : 40 * c + 55; };
        return QColor(component(k / 36), component((k / 6) % 6), component(k % 6));
    }
    // Runs in steps of 10 from 8 at index 232 to 238 at index 255.
    const int grey = 10 * int(index) - 2312;
    return QColor(grey, grey, grey);
}

void applyCodes(QStringView parameters, AnsiStyleState& state) {
    if (parameters.isEmpty()) {
        state.reset();
        return;
    }
    std::vector<qint64> p;
    for (QStringView part : parameters.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        if (ok) p.push_back(value);
    }
    const size_t n = p.size();
    // Codes act from left to right on the same state, so "1;0;4" leaves only the underline.
    // Background codes use the foreground tables after subtracting 10: 44 looks up 34.
    for (size_t i = 0; i < n; ++i) {
        const qint64 code = p[i];
        if (code == 0) state.reset();
        else if (code == 1) state.bold = true;
        else if (code == 2) state.dim = true;
        else if (code == 4) state.underline = true;
        else if (code == 9) state.strikethrough = true;
        else if (code == 22) state.bold = state.dim = false;
        else if (code == 24) state.underline = false;
        else if (code == 29) state.strikethrough = false;
        else if (code >= 30 && code <= 37) state.foreground = standardColor(int(code));
        else if (code == 39) state.foreground.reset();
        else if (code >= 40 && code <= 47) state.background = standardColor(int(code - 10));
        else if (code == 49) state.background.reset();
        else if (code >= 90 && code <= 97) state.foreground = brightColor(int(code));
        else if (code >= 100 && code <= 107) state.background = brightColor(int(code - 10));
        else if (code == 38 || code == 48) {
            // An extended colour uses up its arguments: in "38;2;255;128;0;1" the index moves from
            // 0 to 4, and the loop then reads the final 1 as bold. When arguments are lacking, no
            // colour is set and the index stays, so what follows is read as ordinary codes.
            std::optional<QColor> color;
            if (i + 1 < n && p[i + 1] == 2 && i + 4 < n) {
                // Components beyond 255 are clamped to the 0-255 range of a colour component.
                color = QColor(clampComponent(p[i + 2]), clampComponent(p[i + 3]), clampComponent(p[i + 4]));
                i += 4;
            } else if (i + 1 < n && p[i + 1] == 5 && i + 2 < n) {
                color = color256(p[i + 2]);
                i += 2;
            }
            if (color) (code == 38 ? state.foreground : state.background) = *color;
        }
        // 3 and 23 (italic) are accepted without effect; every other code is ignored.
    }
}

AnsiStyledLine render(QStringView line) {
    AnsiStyledLine result;
    // Declared outside the branch because text may become a view into it and is read until the end
    // of the function.
    QString withoutOsc;
    QStringView text = line;
    if (ansi::hasOsc(line)) {
        withoutOsc = ansi::removeOsc(line);
        text = withoutOsc;
    }
    if (!text.contains(escape)) {
        result.plain = text.toString();
        // An empty line gets no run at all rather than one of length zero.
        if (!result.plain.isEmpty()) result.runs.push_back({0, int(result.plain.size()), {}});
        return result;
    }
    result.plain.reserve(text.size());
    AnsiStyleState state;
    ansi::forEachColorSequence(
        text,
        [&](qsizetype start, qsizetype length) {
            // The run starts at the current end of the plain text, so it has to be recorded before
            // the append. This is also what keeps the runs free of gaps.
            result.runs.push_back({int(result.plain.size()), int(length), state});
            result.plain.append(text.mid(start, length));
        },
        [&](QStringView parameters) { applyCodes(parameters, state); });
    return result;
}

qsizetype plainLength(QStringView text) {
    return text.contains(escape) ? ansi::plainText(text).size() : text.size();
}

qsizetype plainLengthUtf8(const char* data, size_t size) {
    // Every character of a sequence is ASCII, so the sequences are found in the bytes just as in the
    // UTF-16 text; only the plain stretches are counted in UTF-16 code units.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Counts lead bytes and skips continuation bytes. A lead byte from 0xF0 up begins a four-byte
    // character, which takes a surrogate pair: "é" counts 1, an emoji beyond the basic plane 2.
    auto units = [&](size_t from, size_t to) {
        qsizetype count = 0;
        for (size_t i = from; i < to; ++i)
            if ((bytes[i] & 0xC0) != 0x80) count += bytes[i] >= 0xF0 ? 2 : 1;
        return count;
    };
    // Position of the next escape byte at or after `from`, or `size` when there is none, which
    // ends both loops below.
    auto next = [&](size_t from) -> size_t {
        const void* found = from < size ? std::memchr(bytes + from, 0x1b, size - from) : nullptr;
        return found ? size_t(static_cast<const unsigned char*>(found) - bytes) : size;
    };
    for (size_t i = next(0); i + 1 < size; i = next(i + 1))
        if (bytes[i + 1] == ']') return plainLength(QString::fromUtf8(data, qsizetype(size)));
    // The colour sequences: ESC "[" (digits ";")* digits* "m", every ";" after at least one digit.
    auto sequenceEnd = [&](size_t at) -> size_t {
        // Zero can mean "not a colour sequence" because a real end lies at least three bytes after
        // the escape. ESC "[m" and ESC "[1;m" are accepted, while ESC "[;m" is not.
        if (at + 1 >= size || bytes[at + 1] != '[') return 0;
        size_t p = at + 2;
        for (;;) {
            const size_t digitsStart = p;
            while (p < size && bytes[p] >= '0' && bytes[p] <= '9')
                ++p;
            if (p < size && bytes[p] == ';' && p > digitsStart) {
                ++p;
                continue;
            }
            break;
        }
        return p < size && bytes[p] == 'm' ? p + 1 : 0;
    };
    qsizetype length = 0;
    size_t position = 0;
    for (size_t i = next(0); i < size; i = next(i + 1)) {
        const size_t end = sequenceEnd(i);
        // `position` stays where it is, so the bytes of an escape that is no colour sequence are
        // counted with the text around it.
        if (end == 0) continue;
        length += units(position, i);
        position = end;
        // The loop goes on from i + 1, which is then the first byte after the sequence. For "a",
        // ESC "[31m", "b" the escape is at 1 and the end at 6, giving 1 + 1 = 2 units.
        i = end - 1;
    }
    return length + units(position, size);
}

} // namespace runyard::AnsiStyler
