#pragma once
// The app's settings as both programs read them: the keys of the settings file, the default each key
// reads as when absent, zero or invalid, and the tool's readers (storage location, output capture).
// The app writes these keys through its SettingsStore; the tool only reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/catalogue/StorageLocation.h"

namespace runyard::settings {

inline constexpr std::string_view storageLocationKey = "storageLocation";
inline constexpr std::string_view windowFrameXKey = "windowFrameX";
inline constexpr std::string_view windowFrameYKey = "windowFrameY";
inline constexpr std::string_view windowFrameWidthKey = "windowFrameWidth";
inline constexpr std::string_view windowFrameHeightKey = "windowFrameHeight";
inline constexpr std::string_view warnOnExitIfRunningKey = "warnOnExitIfRunning";
inline constexpr std::string_view preferredTerminalBundleIdKey = "preferredTerminalBundleId";
inline constexpr std::string_view customTerminalKey = "customTerminal";
inline constexpr std::string_view outputFontFamilyKey = "outputFontFamily";
inline constexpr std::string_view outputFontSizeKey = "outputFontSize";
inline constexpr std::string_view outputBufferSizeKey = "outputBufferSize";
inline constexpr std::string_view persistOutputKey = "persistOutput";
inline constexpr std::string_view outputRetainedRunsKey = "outputRetainedRuns";
inline constexpr std::string_view showInMenuBarKey = "showInMenuBar";
inline constexpr std::string_view sidebarWidthKey = "sidebarWidth";

inline constexpr std::string_view defaultPreferredTerminalBundleId = "com.apple.Terminal";
inline constexpr std::string_view defaultOutputFontFamily = "Menlo";
inline constexpr double defaultOutputFontSize = 12;
inline constexpr int64_t defaultOutputBufferSize = 100000;
inline constexpr int64_t defaultOutputRetainedRuns = 5;
inline constexpr double defaultWindowWidth = 900;
inline constexpr double defaultWindowHeight = 600;
inline constexpr double defaultSidebarWidth = 220;

// Typed reads of one key of a settings object; none when absent or of another JSON type.
// Numbers read as booleans (non-zero) and booleans as numbers (0/1), as the user defaults convert them.
std::optional<bool> readBool(const nlohmann::json& settings, std::string_view key);
std::optional<double> readDouble(const nlohmann::json& settings, std::string_view key);
std::optional<int64_t> readInteger(const nlohmann::json& settings, std::string_view key);
std::optional<std::string> readString(const nlohmann::json& settings, std::string_view key);

// Each key as it is read, defaults and normalisation applied.
StorageLocation storageLocation(const nlohmann::json& settings);       // absent or undecodable: local
bool warnOnExitIfRunning(const nlohmann::json& settings);              // true when absent
std::string preferredTerminalBundleId(const nlohmann::json& settings); // "com.apple.Terminal"
std::string outputFontFamily(const nlohmann::json& settings);          // "Menlo"
double outputFontSize(const nlohmann::json& settings);                 // 0 or absent: 12
int64_t outputBufferSize(const nlohmann::json& settings);              // 0 or absent: 100000
bool persistOutput(const nlohmann::json& settings);                    // true when absent
int64_t outputRetainedRuns(const nlohmann::json& settings);            // 0 or absent: 5
bool showInMenuBar(const nlohmann::json& settings);                    // false when absent
// The sidebar divider: 220 for 0 or absent, the value when positive, none (leave it) otherwise.
std::optional<double> sidebarWidth(const nlohmann::json& settings);

// The tool's view of the app's settings: the settings file, or {} when it is missing or unreadable.
nlohmann::json appDefaults();

// RUNYARD_STORAGE_DIR (not blank; tilde-expanded, otherwise untrimmed) as a custom location, else the
// app's "storageLocation", else local. Never fails.
StorageLocation resolveStorageLocation();
// RUNYARD_PERSIST_OUTPUT ("1", "true", "yes", "on" after trimming and lower-casing; other non-empty
// values are off), else the app's "persistOutput" (true when absent).
bool persistOutputEnabled();
// The app's "outputRetainedRuns" (0 or absent: 5).
int64_t outputRetainedRunsSetting();

} // namespace runyard::settings
