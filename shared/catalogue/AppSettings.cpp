/*
 * Reads single settings out of a JSON object and turns whatever is there into a usable value. The
 * typed readers return none for a missing key or an unsuitable type, and the function for each
 * setting then puts its default in place. The last functions serve callers without a settings
 * object: they read the settings file on each call, and two of them let an environment variable
 * take precedence.
 */
#include "shared/catalogue/AppSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "shared/platform/Paths.h"
#include "shared/platform/SettingsFile.h"

namespace runyard::settings {

namespace {

// The pointer leads into the caller's object, so it is valid only while that object lives
// unchanged. A key holding JSON null is found here, and then fails the type tests of the readers.
const nlohmann::json* member(const nlohmann::json& settings, std::string_view key) {
    if (!settings.is_object()) return nullptr;
    auto it = settings.find(std::string(key));
    return it == settings.end() ? nullptr : &*it;
}

std::string trimSpacesAndTabs(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

} // namespace

std::optional<bool> readBool(const nlohmann::json& settings, std::string_view key) {
    const nlohmann::json* value = member(settings, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // 0 reads as false and 0.5 as true; a text such as "true" is not converted.
    if (value->is_number()) return value->get<double>() != 0;
    return std::nullopt;
}

std::optional<double> readDouble(const nlohmann::json& settings, std::string_view key) {
    const nlohmann::json* value = member(settings, key);
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<int64_t> readInteger(const nlohmann::json& settings, std::string_view key) {
    const nlohmann::json* value = member(settings, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<int64_t>();
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Converting a double beyond the int64_t range is undefined, so the limits lie just inside
        // it. The test is negated as a whole because each comparison with NaN is false.
        if (!(number > -9.2e18 && number < 9.2e18)) return std::nullopt; // NaN or out of range
        // Drops the fraction toward zero: 5.9 gives 5 and -0.5 gives 0.
        return static_cast<int64_t>(number);
    }
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> readString(const nlohmann::json& settings, std::string_view key) {
    const nlohmann::json* value = member(settings, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

StorageLocation storageLocation(const nlohmann::json& settings) {
    const nlohmann::json* value = member(settings, storageLocationKey);
    if (!value) return StorageLocation::local();
    try {
        // The nested object, or the same JSON kept as a text.
        if (value->is_string()) return StorageLocation::fromJsonText(value->get<std::string>());
        return StorageLocation::fromJson(*value);
    } catch (const std::exception&) {
        return StorageLocation::local();
    }
}

bool warnOnExitIfRunning(const nlohmann::json& settings) {
    return readBool(settings, warnOnExitIfRunningKey).value_or(true);
}

std::string preferredTerminalBundleId(const nlohmann::json& settings) {
    // Only an absent key or a value of another type gets the default; an empty text is returned as
    // it is.
    return readString(settings, preferredTerminalBundleIdKey)
        .value_or(std::string(defaultPreferredTerminalBundleId));
}

std::string outputFontFamily(const nlohmann::json& settings) {
    return readString(settings, outputFontFamilyKey).value_or(std::string(defaultOutputFontFamily));
}

double outputFontSize(const nlohmann::json& settings) {
    // Absent and unreadable values become 0 and so share the test below with zero and negative
    // sizes.
    double size = readDouble(settings, outputFontSizeKey).value_or(0);
    return size > 0 ? size : defaultOutputFontSize;
}

int64_t outputBufferSize(const nlohmann::json& settings) {
    // A fraction is cut before the test, so 0.9 reads as 0 and gives the default.
    int64_t lines = readInteger(settings, outputBufferSizeKey).value_or(0);
    return lines > 0 ? lines : defaultOutputBufferSize;
}

bool persistOutput(const nlohmann::json& settings) {
    return readBool(settings, persistOutputKey).value_or(true);
}

int64_t outputRetainedRuns(const nlohmann::json& settings) {
    int64_t runs = readInteger(settings, outputRetainedRunsKey).value_or(0);
    return runs > 0 ? runs : defaultOutputRetainedRuns;
}

bool showInMenuBar(const nlohmann::json& settings) {
    return readBool(settings, showInMenuBarKey).value_or(false);
}

std::optional<double> sidebarWidth(const nlohmann::json& settings) {
    // Here a negative width is kept apart from 0: -1 gives none, while 0 or a missing key gives
    // the default.
    double width = readDouble(settings, sidebarWidthKey).value_or(0);
    if (width == 0) return defaultSidebarWidth;
    if (width > 0) return width;
    return std::nullopt;
}

nlohmann::json appDefaults() {
    return platform::readSettingsFile();
}

StorageLocation resolveStorageLocation() {
    if (const char* override = std::getenv("RUNYARD_STORAGE_DIR")) {
        std::string value = override;
        // Trimming only decides whether the variable is blank. The path itself is passed on
        // untrimmed, since a directory name may begin or end with a space.
        if (!trimSpacesAndTabs(value).empty()) return StorageLocation::custom(platform::expandTilde(value));
    }
    return storageLocation(appDefaults());
}

bool persistOutputEnabled() {
    if (const char* variable = std::getenv("RUNYARD_PERSIST_OUTPUT")) {
        std::string value = trimSpacesAndTabs(variable);
        // The cast to unsigned char matters because tolower is undefined for negative values other
        // than EOF.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Once the variable holds text it decides alone: " YES " gives true, while "0" or a
        // misspelling gives false without asking the settings file. A blank one falls through to
        // the file.
        if (!value.empty()) return value == "1" || value == "true" || value == "yes" || value == "on";
    }
    return persistOutput(appDefaults());
}

int64_t outputRetainedRunsSetting() {
    return outputRetainedRuns(appDefaults());
}

} // namespace runyard::settings
