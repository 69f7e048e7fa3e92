#pragma once
// Dates as Runyard stores them: UTC, truncated (never rounded) to milliseconds.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace runyard::platform {

using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

// The current time, truncated to milliseconds.
Timestamp now();

// Truncates any time point to milliseconds.
Timestamp truncateToMilliseconds(std::chrono::system_clock::time_point time);

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC, the stored form in every database.
std::string formatStoredDate(Timestamp time);

// Parses the stored form; also accepts it without milliseconds ("yyyy-MM-dd HH:mm:ss"). None when malformed.
std::optional<Timestamp> parseStoredDate(std::string_view text);

// ISO 8601 in UTC with a "Z", whole seconds: "2026-01-02T03:04:05Z" (the tool's JSON dates).
std::string formatIso8601(Timestamp time);

// Parses ISO 8601 "yyyy-MM-ddTHH:mm:ss[.SSS](Z|±hh:mm)". None when malformed.
std::optional<Timestamp> parseIso8601(std::string_view text);

// Seconds since the Unix epoch.
int64_t unixSeconds(Timestamp time);

} // namespace runyard::platform
