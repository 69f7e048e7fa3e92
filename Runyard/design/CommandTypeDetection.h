#pragma once
// Which kind of command a command line runs, for its icon: a chosen type wins; otherwise the text is
// normalised to start with the program's name and matched against an ordered pattern table. QtCore
// only. Patterns are compiled once; results are memoised per (text, chosen type) in a bounded cache.
// Main thread or any thread: the cache is guarded.
#include <QString>
#include <optional>
#include <string>

#include "Runyard/design/CommandType.h"

namespace runyard::design {

// The command text normalised for detection: a leading "env " or everything up to a "/env " dropped,
// then the first space-separated word reduced to its last path component, the rest kept as is.
QString baseCommand(const QString& text);

// The type of a command: `customIconType` when it is a type's raw value, else detected from the text
// (trimmed of horizontal white space; empty gives generic).
CommandType detectCommandType(const QString& commandText,
                              const std::optional<QString>& customIconType = std::nullopt);
CommandType detectCommandType(const std::string& commandText,
                              const std::optional<std::string>& customIconType = std::nullopt);

// Detection without the cache (the same result), for measuring and for tests.
CommandType detectCommandTypeUncached(const QString& commandText,
                                      const std::optional<QString>& customIconType = std::nullopt);

// The number of entries in the detection table (103), and how many results are memoised now.
int detectionPatternCount();
int detectionCacheSize();
// The most results the cache holds before it starts over.
inline constexpr int detectionCacheCapacity = 4096;
void clearDetectionCache();

namespace detail {
// The pattern table tried in order on the whole normalised text, without shortcuts (for checking that
// the shortcuts change no result).
CommandType detectByFullScan(const QString& normalisedText);
} // namespace detail

} // namespace runyard::design
