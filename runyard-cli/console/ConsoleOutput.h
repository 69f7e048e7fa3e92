#pragma once
// What the tool prints as text: the styled "Error:", "✓" and "⚠" lines, escape sequences only on a
// terminal, and whole lines written at once.
#include <string>
#include <string_view>

namespace runyard::cli {

// isatty(1), computed once per process. Decides for every styled piece (also on standard error)
// whether escape sequences are written.
bool stdoutIsTerminal();

namespace ansi {
inline constexpr std::string_view red = "\x1b[31m";
inline constexpr std::string_view green = "\x1b[32m";
inline constexpr std::string_view yellow = "\x1b[33m";
inline constexpr std::string_view bold = "\x1b[1m";
inline constexpr std::string_view dim = "\x1b[2m";
inline constexpr std::string_view reset = "\x1b[0m";
} // namespace ansi

// `text` wrapped in `code` and the reset when standard output is a terminal; `text` alone otherwise.
std::string styled(std::string_view code, std::string_view text);
inline std::string bold(std::string_view text) {
    return styled(ansi::bold, text);
}
inline std::string dim(std::string_view text) {
    return styled(ansi::dim, text);
}
inline std::string green(std::string_view text) {
    return styled(ansi::green, text);
}
inline std::string yellow(std::string_view text) {
    return styled(ansi::yellow, text);
}

// label (styled with `code` on a terminal) + " " + message; no line end.
std::string styledPrefix(std::string_view code, std::string_view label, std::string_view message);
std::string styledError(std::string_view message);   // "Error: " + message, red label
std::string styledSuccess(std::string_view message); // "✓ " + message, green label
std::string styledWarning(std::string_view message); // "⚠ " + message, yellow label

// One line (a newline is added) on standard output / standard error, written at once and flushed.
void printLine(std::string_view text = {});
void printErrorLine(std::string_view text);

} // namespace runyard::cli
