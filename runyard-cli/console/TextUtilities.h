#pragma once
// Text helpers of the tool that count and compare user-perceived characters (ICU).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runyard::cli {

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
bool isLineBreak(char32_t c);

// Removes leading and trailing blanks: text::isHorizontalSpace (never line breaks).
std::string trimBlanks(std::string_view text);
// Removes leading and trailing blanks and line breaks.
std::string trimBlanksAndLineBreaks(std::string_view text);

// The user-perceived characters of `text`, each as a view into it.
std::vector<std::string_view> characters(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
size_t characterCount(std::string_view text);
// The first `count` user-perceived characters.
std::string firstCharacters(std::string_view text, size_t count);
// `text` followed by spaces up to `width` characters; a longer text is left whole.
std::string padRight(std::string_view text, size_t width);
// `text` padded to exactly `width` characters, cutting a longer text.
std::string padOrCut(std::string_view text, size_t width);

// Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

// A decimal integer with an optional sign ("+7", "-1"); none for anything else.
std::optional<int64_t> parseDecimalInteger(std::string_view text);

// `text` repeated `count` times.
std::string repeated(std::string_view text, size_t count);

// Typographic double and single quotes replaced by their straight forms; nothing else changes.
std::string straightenQuotes(std::string_view text);

} // namespace runyard::cli
