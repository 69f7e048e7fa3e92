#pragma once
// How a subcommand of the `runyard` tool ends: the exit statuses, ending early with one of them, and
// the validation error that ends it with a usage message.
#include <exception>
#include <stdexcept>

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

} // namespace runyard::cli
