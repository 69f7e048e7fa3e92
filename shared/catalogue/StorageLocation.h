#pragma once
// Where the catalogue lives: Runyard's local folder, iCloud (the local folder on Linux) or a chosen folder.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace runyard {

// A JSON text or value that is not a storage location.
class StorageLocationDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class StorageLocation {
  public:
    enum class Kind { local, iCloud, custom };

    StorageLocation() = default; // local
    static StorageLocation local() { return StorageLocation(Kind::local, {}); }
    static StorageLocation iCloud() { return StorageLocation(Kind::iCloud, {}); }
    static StorageLocation custom(std::string path) { return StorageLocation(Kind::custom, std::move(path)); }

    Kind kind() const { return kind_; }
    // The folder of a custom location, as stored; empty for the others.
    const std::string& path() const { return path_; }

    // The folder that holds the catalogue: local and iCloud give <Application Support>/Runyard; custom
    // gives its path as it stands (no tilde expansion, no check that it exists).
    std::filesystem::path storageDirectory() const;
    // Creates the folder (0700, with missing parents) unless something exists at its path.
    // Throws std::filesystem::filesystem_error.
    void ensureStorageDirectory() const;

    // {"local":{}}, {"iCloud":{}} or {"custom":{"path":P}}.
    nlohmann::json toJson() const;
    std::string toJsonText() const; // compact
    // Exactly one of the members "local", "iCloud", "custom" (others ignored), its value an object;
    // "custom" needs a string "path". Throws StorageLocationDecodingError.
    static StorageLocation fromJson(const nlohmann::json& value);
    static StorageLocation fromJsonText(const std::string& text);

    bool operator==(const StorageLocation&) const = default;

  private:
    StorageLocation(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}
    Kind kind_ = Kind::local;
    std::string path_;
};

} // namespace runyard

template <> struct std::hash<runyard::StorageLocation> {
    size_t operator()(const runyard::StorageLocation& location) const noexcept;
};
