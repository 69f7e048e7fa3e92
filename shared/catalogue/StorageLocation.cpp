/*
 * Resolves a storage location to a folder, creates that folder when needed, and reads and writes
 * the location as JSON keyed by the kind's name. Text decoding parses first and then hands the
 * value to fromJson, so malformed text and a wrong shape both surface as
 * StorageLocationDecodingError.
 */
#include "shared/catalogue/StorageLocation.h"

#include <system_error>

#include "shared/platform/Paths.h"

namespace runyard {

std::filesystem::path StorageLocation::storageDirectory() const {
    switch (kind_) {
    case Kind::custom:
        return std::filesystem::path(path_);
    case Kind::local:
    case Kind::iCloud:
        break; // there is no iCloud container on Linux: it is the local folder
    }
    return platform::runyardSupportDirectory();
}

void StorageLocation::ensureStorageDirectory() const {
    std::filesystem::path directory = storageDirectory();
    std::error_code error;
    // Looks at a link itself, not at its target, so a dangling link or a plain file at the path
    // also counts as existing and ends the call.
    if (std::filesystem::exists(std::filesystem::symlink_status(directory, error))) return;
    // An empty custom path never exists, so it gets here and fails with a fixed error code before
    // any creation is tried.
    if (directory.empty()) {
        throw std::filesystem::filesystem_error("Cannot create the storage directory", directory,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (!platform::createPrivateDirectories(directory, error))
        throw std::filesystem::filesystem_error("Cannot create the storage directory", directory, error);
}

nlohmann::json StorageLocation::toJson() const {
    switch (kind_) {
    case Kind::local:
        return {{"local", nlohmann::json::object()}};
    case Kind::iCloud:
        return {{"iCloud", nlohmann::json::object()}};
    case Kind::custom:
        return {{"custom", {{"path", path_}}}};
    }
    return {{"local", nlohmann::json::object()}};
}

std::string StorageLocation::toJsonText() const {
    return toJson().dump();
}

StorageLocation StorageLocation::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) throw StorageLocationDecodingError("Expected to decode a dictionary.");
    const char* found = nullptr;
    int count = 0;
    for (const char* name : {"local", "iCloud", "custom"}) {
        if (value.contains(name)) {
            found = name;
            ++count;
        }
    }
    // An empty object counts 0 and one with both "local" and "custom" counts 2; both fail. Past
    // this check found is set and names the one member present.
    if (count != 1) throw StorageLocationDecodingError("Invalid number of keys found, expected one.");
    const nlohmann::json& payload = value.at(found);
    if (!payload.is_object()) throw StorageLocationDecodingError("Expected to decode a dictionary.");
    // As a string_view the comparisons below go by text; on the bare pointer they would compare
    // addresses.
    std::string_view name = found;
    if (name == "local") return local();
    if (name == "iCloud") return iCloud();
    auto path = payload.find("path");
    if (path == payload.end() || !path->is_string())
        throw StorageLocationDecodingError("The custom storage location has no path.");
    return custom(path->get<std::string>());
}

StorageLocation StorageLocation::fromJsonText(const std::string& text) {
    // With exceptions off, a syntax error comes back as a discarded value, which is turned into
    // this class's own error.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) throw StorageLocationDecodingError("The data is not valid JSON.");
    return fromJson(value);
}

} // namespace runyard

size_t
std::hash<runyard::StorageLocation>::operator()(const runyard::StorageLocation& location) const noexcept {
    // The path is empty for local and iCloud, so the kind alone is enough there. Custom starts
    // from seed 2, so the shifts add 128 and 0 to the path's hash.
    size_t seed = static_cast<size_t>(location.kind());
    if (location.kind() == runyard::StorageLocation::Kind::custom)
        seed ^= std::hash<std::string>()(location.path()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
