/*
 * Measures, cuts, pads and trims text by what a reader sees as characters rather than by bytes.
 * Counting and cutting rest on graphemePrefix, which handles ASCII directly and otherwise asks
 * graphemeEnds, where one ICU iterator is shared under a lock. When ICU cannot be used, each byte
 * counts as a character and lowercasing covers only A to Z. Trimming instead goes scalar by scalar
 * from both ends.
 */
#include "runyard-cli/console/TextUtilities.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>

#include <unicode/utf8.h>

#include "shared/text/HorizontalSpace.h"
#include "shared/text/IcuLibrary.h"

namespace runyard::cli {
namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// The scalar that ends at `end` (after `start`) and where it begins; a negative scalar when the bytes
// there are not well-formed.
std::pair<UChar32, int32_t> scalarBefore(const uint8_t* bytes, int32_t start, int32_t end) {
    // Steps back over continuation bytes (10xxxxxx), three at most, to the lead byte. For E2 80 A8
    // it passes A8 and 80 and stops at E2, so `begin` is `end` - 3.
    int32_t begin = end - 1;
    while (begin > start && end - begin < 4 && (bytes[begin] & 0xC0) == 0x80)
        --begin;
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, end, c);
    // The decoded scalar must end exactly at `end`. A letter followed by a stray 0x80 decodes as
    // the letter but stops one byte short, so it counts as malformed.
    if (next != end) c = -1;
    return {c, begin};
}

template <class Keep> std::string trimWhere(std::string_view text, Keep isTrimmed) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A malformed byte stops the trimming and stays in the result.
        if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
        start = next;
    }
    int32_t end = length;
    // Bounded by `start`, so text made up only of trimmed characters gives an empty string and the
    // two ends never cross.
    while (end > start) {
        auto [c, previous] = scalarBefore(bytes, start, end);
        if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Byte offsets where the user-perceived characters of `text` end, at most `limit` of them.
std::vector<size_t> graphemeEnds(std::string_view text, size_t limit = SIZE_MAX) {
    std::vector<size_t> ends;
    if (isAscii(text)) {
        size_t i = 0;
        while (i < text.size() && ends.size() < limit) {
            // CR LF counts as one character: "a\r\nb" gives the ends 1, 3 and 4.
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            ends.push_back(i);
        }
        return ends;
    }
    static std::mutex mutex;
    // Opened on first use and kept for later calls. It carries a current text and position, so the
    // lock must be held until the last use below.
    static UBreakIterator* iterator = nullptr;
    std::lock_guard lock(mutex);
    const text::IcuFunctions* icu = text::icu();
    UErrorCode status = U_ZERO_ERROR;
    if (icu && !iterator) iterator = icu->ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText* ut = icu && iterator ? icu->utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()),
                                                      &status)
                                : nullptr;
    // Fallback without a usable iterator or text: each byte ends a character, so a two-byte "é"
    // counts as two.
    if (!ut || U_FAILURE(status)) {
        for (size_t i = 1; i <= text.size() && ends.size() < limit; ++i)
            ends.push_back(i);
        if (ut) icu->utext_close(ut);
        return ends;
    }
    icu->ubrk_setUText(iterator, ut, &status);
    icu->ubrk_first(iterator);
    // Over a UTF-8 UText the boundaries are byte offsets, so they can be used directly to cut
    // `text`.
    for (int32_t next = icu->ubrk_next(iterator); next != UBRK_DONE && ends.size() < limit;
         next = icu->ubrk_next(iterator))
        ends.push_back(static_cast<size_t>(next));
    // Detach the iterator from the text before the text goes away.
    UErrorCode detach = U_ZERO_ERROR;
    UText* empty = icu->utext_openUTF8(nullptr, "", 0, &detach);
    icu->ubrk_setUText(iterator, empty, &detach);
    icu->utext_close(empty);
    icu->utext_close(ut);
    return ends;
}

// The byte length of the first `limit` characters and how many characters that is.
std::pair<size_t, size_t> graphemePrefix(std::string_view text, size_t limit) {
    if (isAscii(text)) {
        // Every byte is a character but CR LF, which is one: counted without building the list.
        size_t i = 0, count = 0;
        while (i < text.size() && count < limit) {
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            ++count;
        }
        return {i, count};
    }
    std::vector<size_t> ends = graphemeEnds(text, limit);
    // The list is empty when `limit` is 0, and back() on an empty vector is undefined.
    return {ends.empty() ? 0 : ends.back(), ends.size()};
}

} // namespace

// The views point into the memory behind `text`, which must outlive them.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    for (size_t end : graphemeEnds(text)) {
        result.push_back(text.substr(start, end - start));
        start = end;
    }
    return result;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimBlanks(std::string_view text) {
    return trimWhere(text, text::isHorizontalSpace);
}

std::string trimBlanksAndLineBreaks(std::string_view text) {
    return trimWhere(text, [](char32_t c) { return text::isHorizontalSpace(c) || isLineBreak(c); });
}

size_t characterCount(std::string_view text) {
    // Text never has more characters than bytes, so this limit cuts nothing off.
    return graphemePrefix(text, text.size()).second;
}

std::string firstCharacters(std::string_view text, size_t count) {
    return std::string(text.substr(0, graphemePrefix(text, count).first));
}

std::string padRight(std::string_view text, size_t width) {
    std::string out(text);
    size_t count = characterCount(text);
    // Text already at or over the width comes back whole; padOrCut is the variant that shortens
    // it.
    if (count < width) out.append(width - count, ' ');
    return out;
}

std::string padOrCut(std::string_view text, size_t width) {
    // With ICU, "résumé" at width 4 becomes "résu", which is 5 bytes but 4 characters; at width 8
    // it gets two spaces.
    auto [bytes, count] = graphemePrefix(text, width);
    std::string out(text.substr(0, bytes));
    if (count < width) out.append(width - count, ' ');
    return out;
}

std::string lowercased(std::string_view text) {
    // The ASCII result is made first because it is both the answer for pure ASCII and the fallback
    // for each ICU failure below.
    std::string ascii(text);
    for (char& c : ascii)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (isAscii(text)) return ascii;
    const text::IcuFunctions* icu = text::icu();
    if (!icu) return ascii;
    std::u16string source = text::toUtf16(*icu, text);
    // Lowercasing can lengthen text, as when "İ" becomes an "i" and a combining dot. If the 16
    // spare units are too few, ICU reports the length it needs and the second attempt uses that
    // size.
    std::u16string lower(source.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = icu->u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), source.data(),
                                           static_cast<int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return ascii;
        // Cuts the buffer to the written length; otherwise the unused zero units would be
        // converted into the result.
        lower.resize(static_cast<size_t>(length));
        return text::toUtf8(*icu, lower);
    }
    return ascii;
}

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
    // from_chars accepts a leading minus but no plus, so one plus is removed here. "+5" gives 5,
    // while "+-5" and "++5" are refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty() || text.front() == '+') return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12x" stops at the x and gives none, and so does
    // 9223372036854775808, one above the int64_t maximum.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string repeated(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out.append(text);
    return out;
}

std::string straightenQuotes(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> replacements[] = {
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"}};
    std::string result(text);
    // Each pass works on the result of the one before. The inserted quotes are ASCII and the
    // searched ones are not, so no pass replaces them again.
    for (const auto& [from, to] : replacements) {
        std::string next;
        size_t start = 0, pos;
        while ((pos = result.find(from, start)) != std::string::npos) {
            // Copies the stretch between two matches, then the straight quote; the append after
            // the loop adds what follows the last match.
            next.append(result, start, pos - start).append(to);
            start = pos + from.size();
        }
        next.append(result, start, std::string::npos);
        result = std::move(next);
    }
    return result;
}

} // namespace runyard::cli
