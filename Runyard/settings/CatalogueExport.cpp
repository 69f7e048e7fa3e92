#include "Runyard/settings/CatalogueExport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/platform/Uuid.h"

namespace runyard {

namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

void exportCatalogue(const CatalogueDatabase& database, const std::filesystem::path& destination) {
    const std::filesystem::path live = database.databasePath();
    if (sameFile(destination, live) || std::filesystem::absolute(destination) == std::filesystem::absolute(live))
        throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::sameFile);
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw std::runtime_error("\"" + destination.filename().string() + "\" is a folder.");

    const std::filesystem::path temporary =
        destination.parent_path() / (".runyard-export-" + platform::Uuid::random().toString() + ".sqlite");
    try {
        database.exportDatabase(temporary);
    } catch (const std::filesystem::filesystem_error& error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Could not write \"" + destination.filename().string() + "\": " + error.code().message());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        int code = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error(std::string("Could not write \"") + destination.filename().string() +
                                 "\": " + std::strerror(code));
    }
}

} // namespace runyard
