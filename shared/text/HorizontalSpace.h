#pragma once
// What counts as horizontal space when typed text is trimmed, in both programs: a tab or a Unicode space
// separator (general category Zs: space, no-break space, em space, ...). Line breaks never do.
namespace runyard::text {

// Tab and the space separators; the Zs set has not changed since Unicode 6.3.
constexpr bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace runyard::text
