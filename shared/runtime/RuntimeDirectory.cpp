#include "shared/runtime/RuntimeDirectory.h"

#include <cstdlib>
#include <system_error>

#include "shared/platform/Paths.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

std::filesystem::path resolveRuntimeDirectory() {
    const char* value = std::getenv(runtimeDirectoryVariable);
    if (value && *value) {
        std::filesystem::path directory = platform::expandTilde(value);
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(directory, error);
        return error ? directory : absolute;
    }
    return platform::runyardSupportDirectory();
}

std::filesystem::path runtimeFilePath(const std::string& fileName) {
    std::filesystem::path directory = resolveRuntimeDirectory();
    std::error_code error;
    platform::createPrivateDirectories(directory, error); // a failure shows when the database is opened
    return directory / fileName;
}

// Both shared instances live until the process exits: they are never destroyed, so no writer thread or
// late caller can outlive them during static destruction.

const std::filesystem::path& OutputStore::defaultPath() {
    static const std::filesystem::path* path =
        new std::filesystem::path(runtimeFilePath(outputStoreFileName));
    return *path;
}

std::shared_ptr<OutputStore> OutputStore::shared() {
    static const auto* instance =
        new std::shared_ptr<OutputStore>(OutputStore::open(defaultPath(), sharedLinesPerRunCap));
    return *instance;
}

const std::filesystem::path& RuntimeRegistry::defaultPath() {
    static const std::filesystem::path* path =
        new std::filesystem::path(runtimeFilePath(runtimeRegistryFileName));
    return *path;
}

std::shared_ptr<RuntimeRegistry> RuntimeRegistry::shared() {
    static const auto* instance = new std::shared_ptr<RuntimeRegistry>(RuntimeRegistry::open(defaultPath()));
    return *instance;
}

} // namespace runyard
