#include "runyard-cli/console/TextUtilities.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace runyard::cli {
namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

template <class Keep> std::string trimWhere(std::string_view text, Keep isTrimmed) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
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
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            ends.push_back(i);
        }
        return ends;
    }
    static std::mutex mutex;
    static std::unique_ptr<icu::BreakIterator> iterator;
    std::lock_guard lock(mutex);
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator)
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        for (size_t i = 1; i <= text.size() && ends.size() < limit; ++i)
            ends.push_back(i);
        utext_close(ut);
        return ends;
    }
    iterator->setText(ut, status);
    iterator->first();
    for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE && ends.size() < limit;
         next = iterator->next())
        ends.push_back(static_cast<size_t>(next));
    // Detach the iterator from the text before the text goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
    return ends;
}

// The byte length of the first `limit` characters and how many characters that is.
std::pair<size_t, size_t> graphemePrefix(std::string_view text, size_t limit) {
    std::vector<size_t> ends = graphemeEnds(text, limit);
    return {ends.empty() ? 0 : ends.back(), ends.size()};
}

} // namespace

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    for (size_t end : graphemeEnds(text)) {
        result.push_back(text.substr(start, end - start));
        start = end;
    }
    return result;
}

bool isBlank(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimBlanks(std::string_view text) {
    return trimWhere(text, isBlank);
}

std::string trimBlanksAndLineBreaks(std::string_view text) {
    return trimWhere(text, [](char32_t c) { return isBlank(c) || isLineBreak(c); });
}

size_t characterCount(std::string_view text) {
    return graphemePrefix(text, text.size()).second;
}

std::string firstCharacters(std::string_view text, size_t count) {
    return std::string(text.substr(0, graphemePrefix(text, count).first));
}

std::string padRight(std::string_view text, size_t width) {
    std::string out(text);
    size_t count = characterCount(text);
    if (count < width) out.append(width - count, ' ');
    return out;
}

std::string padOrCut(std::string_view text, size_t width) {
    auto [bytes, count] = graphemePrefix(text, width);
    std::string out(text.substr(0, bytes));
    if (count < width) out.append(width - count, ' ');
    return out;
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty() || text.front() == '+') return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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

} // namespace runyard::cli
