#pragma once
// Conventions every subcommand of the `runyard` tool follows: how a subcommand ends with an exit
// status, the exit statuses themselves, the styled "Error:", "✓" and "⚠" lines, and the JSON writer.
//
// Registering a subcommand: each subcommand file defines `void addXxxCommand(CLI::App& root)`, which
// adds the subcommand to `root` with its options and sets its callback. The callback validates
// (throwing ValidationError) and runs; returning normally ends the process with status 0, and
// `exitWith(status)` ends it with any other status.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/platform/Dates.h"

namespace runyard::cli {

// Exit statuses of the tool; the same number means the same thing in every subcommand.
namespace exitcode {
inline constexpr int success = 0;
inline constexpr int failure = 1;              // catalogue unavailable, app not opened, any other failure
inline constexpr int notFound = 44;            // printed as "404"
inline constexpr int slugExists = 45;          // new: the slug already exists
inline constexpr int runningWithoutForce = 46; // delete: running and --force not given
inline constexpr int alreadyRunning = 47;      // run: already running
inline constexpr int usage = 64;               // invalid arguments: usage or validation error
inline constexpr int timedOut = 124;
inline constexpr int notRunning = 204;        // known but not running; nothing captured (printed as "204")
inline constexpr int exitedBeforeReady = 205; // wait: exited before becoming ready
inline constexpr int storeUnavailable = 244;  // registry or output store unusable (printed as "500")
} // namespace exitcode

// Thrown to end the running subcommand with `status`; the entry point exits with it and prints nothing.
class ExitRequest : public std::exception {
  public:
    explicit ExitRequest(int status) : status_(status) {}
    int status() const { return status_; }
    const char* what() const noexcept override { return "exit requested"; }

  private:
    int status_;
};

// Ends the running subcommand with `status` (through ExitRequest).
[[noreturn]] void exitWith(int status);

// An invalid value or combination of options. The entry point prints "Error: <message>" and the
// subcommand's usage on standard error and exits 64.
class ValidationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Any other error that reaches the entry point prints "Error: <what()>" on standard error and exits 1.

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

// ---- JSON ----------------------------------------------------------------------------------------
// Records are built as ordered_json objects, so keys stay in the order they were set (declaration
// order); leave a key out instead of writing null for an absent field.
using Json = nlohmann::ordered_json;

struct JsonStyle {
    bool pretty = true;      // one member per line, two-space indentation, "key" : value
    bool escapeSlash = true; // "/" written as "\/"
};

// Encodes `value`. Strings that are not valid UTF-8 have each bad sequence replaced by U+FFFD;
// non-ASCII is written as UTF-8, control characters escaped. Never fails.
std::string encodeJson(const Json& value, JsonStyle style = {});

// Encodes `value` and prints it followed by one newline on standard output / standard error.
void printJson(const Json& value, JsonStyle style = {});
void printJsonToStderr(const Json& value, JsonStyle style = {});

// A date as the tool writes it in JSON: ISO 8601 in UTC, whole seconds, "Z" (2025-01-31T23:59:59Z).
std::string jsonDate(platform::Timestamp time);

// Text with every invalid UTF-8 sequence replaced by U+FFFD (valid text comes back unchanged).
std::string sanitizeUtf8(std::string_view text);

} // namespace runyard::cli
