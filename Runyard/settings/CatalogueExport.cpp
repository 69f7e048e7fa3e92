/*
 * Checks the destination, has the database write a temporary copy beside it, then renames that
 * copy into place. exportCatalogue() does this on the calling thread and throws on failure;
 * exportCatalogueReportingErrors() hands it to the catalogue's writer and turns a failure into an
 * alert and a callback.
 */
#include "Runyard/settings/CatalogueExport.h"

#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Runyard/engine/state/AppState.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/platform/Uuid.h"

namespace runyard {

namespace fs = std::filesystem;

namespace {

// Names only the file, not its folder, to keep the message short.
[[noreturn]] void cannotWrite(const fs::path& destination, const std::string& reason) {
    throw std::runtime_error("Could not write \"" + destination.filename().string() + "\": " + reason);
}

} // namespace

void exportCatalogue(const CatalogueDatabase& database, const fs::path& destination) {
    if (destination.empty()) throw std::runtime_error("No file was chosen.");
    if (database.isCatalogueFile(destination)) throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::sameFile);
    // The overload with an error code does not throw. If the path cannot be examined the test is
    // false, and the trouble surfaces in the copy or the rename.
    std::error_code ec;
    if (fs::is_directory(destination, ec))
        throw std::runtime_error("\"" + destination.filename().string() + "\" is a folder.");

    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    // The random part keeps two exports into one folder apart. The same folder means the same file
    // system, which rename needs.
    const fs::path temporary = folder / (".runyard-export-" + platform::Uuid::random().toString() + ".sqlite");
    try {
        database.exportDatabase(temporary);
    } catch (const fs::filesystem_error& error) {
        // Removed before rethrowing, so a half-written copy is not left behind. Only the reason is
        // passed on, as the exception's full text could name the temporary file.
        fs::remove(temporary, ec);
        cannotWrite(destination, error.code().message());
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        // Saved first, because removing the file may overwrite errno.
        const int code = errno;
        fs::remove(temporary, ec);
        cannotWrite(destination, std::strerror(code));
    }
}

void exportCatalogueReportingErrors(AppState& state, const fs::path& destination,
                                    std::function<void(const std::string&)> onFailure) {
    // The export may finish after the state is gone; the pointer is then null and the alert is
    // skipped, while onFailure still runs.
    QPointer<AppState> target(&state);
    auto report = [target, onFailure = std::move(onFailure)](const std::string& failure) {
        if (target) target->setAlertError(AppError::exportFailed(QString::fromStdString(failure)));
        if (onFailure) onFailure(failure);
    };
    std::shared_ptr<CatalogueDatabase> database = state.catalogueDatabase();
    if (!database) {
        report(CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized).what());
        return;
    }
    // The job holds its own shared pointer, so the database stays alive until the copy ends.
    state.catalogueWriter().run(
        &state, [database, destination] { exportCatalogue(*database, destination); },
        [report](const std::optional<std::string>& failure) {
            if (failure) report(*failure);
        });
}

} // namespace runyard
