/*
 * Decides where the databases live and holds the process-wide output store and registry. The
 * directory is worked out again on each call, but each defaultPath keeps its first result, so a
 * later change of the environment variable moves neither database once its path was asked for.
 * Each shared instance opens on first use through its own defaultPath. The handler for unreadable
 * rows can be set before or after the registry opens, and a mutex with a flag joins the two
 * orders.
 */
#include "shared/runtime/RuntimeDirectory.h"

#include <cstdlib>
#include <mutex>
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
        // When the current directory cannot be read, the expanded path is used as it is, still
        // relative.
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

namespace {

std::mutex sharedHandlerMutex;
RuntimeRegistry::UnreadableRowHandler* sharedHandler = nullptr; // never destroyed, like the registry
bool sharedRegistryOpened = false;

} // namespace

std::shared_ptr<RuntimeRegistry> RuntimeRegistry::shared() {
    // Runs once, even with several threads calling. Taking the handler and setting the flag under
    // one lock means a handler set at the same time is either seen here or applied by its setter.
    static const auto* instance = [] {
        auto* opened = new std::shared_ptr<RuntimeRegistry>(RuntimeRegistry::open(defaultPath()));
        std::lock_guard guard(sharedHandlerMutex);
        if (*opened && sharedHandler) (*opened)->setUnreadableRowHandler(*sharedHandler);
        sharedRegistryOpened = true;
        return opened;
    }();
    return *instance;
}

void RuntimeRegistry::setSharedUnreadableRowHandler(
    std::function<void(const std::string&, const std::string&)> handler) {
    bool opened;
    {
        std::lock_guard guard(sharedHandlerMutex);
        if (!sharedHandler) sharedHandler = new UnreadableRowHandler;
        *sharedHandler = handler;
        // Only noted under the lock: shared() may have to wait for an initialiser that needs this
        // mutex. While the flag is false the registry is not opened just to receive a handler.
        opened = sharedRegistryOpened;
    }
    if (opened)
        if (auto registry = shared()) registry->setUnreadableRowHandler(std::move(handler));
}

} // namespace runyard
