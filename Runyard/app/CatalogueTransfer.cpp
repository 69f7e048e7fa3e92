/*
 * Moves the catalogue out to a file and back in, refusing folders and the live database's own
 * files in both directions. An export is written under a temporary name and renamed into place, so
 * a failed copy leaves an existing destination as it was. exportCatalogue() does the work and
 * returns its failure as text; exportCatalogueReportingErrors() runs it on the catalogue's writer
 * and turns that text into an alert. A restore checks its source and leaves the rest to the state.
 */
#include "Runyard/app/CatalogueTransfer.h"

#include <QPointer>
#include <QUuid>
#include <stdexcept>
#include <system_error>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace fs = std::filesystem;

namespace {

// The file system is asked first, which sees through hard and symbolic links. That fails for a
// file that does not exist yet, so the resolved paths are compared next.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

bool isLiveCatalogue(const CatalogueDatabase& database, const fs::path& path) {
    const fs::path live = database.databasePath();
    // SQLite keeps side files next to the database under these suffixes. For a live `runs.sqlite`,
    // a destination of `runs.sqlite-wal` is refused too, even while no such file exists.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (sameFile(path, fs::path(live.string() + suffix))) return true;
    return false;
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

std::optional<QString> exportCatalogue(const CatalogueDatabase& database, const fs::path& destination) {
    std::error_code ec;
    if (destination.empty()) return QStringLiteral("No file was chosen.");
    if (fs::is_directory(destination, ec)) return QStringLiteral("%1 is a folder.").arg(text(destination));
    if (isLiveCatalogue(database, destination))
        return QStringLiteral("%1 is the catalogue in use; choose another file.").arg(text(destination));
    // A bare name such as `copy.sqlite` has no parent path, so the current folder stands in.
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    // The temporary file sits in the destination's folder because a rename cannot cross file
    // systems; the random name keeps two exports from sharing it.
    const fs::path staging =
        folder / (".runyard-export-" + QUuid::createUuid().toString(QUuid::Id128).toStdString() + ".sqlite");
    try {
        database.exportDatabase(staging);
        fs::rename(staging, destination);
    } catch (const std::exception& error) {
        // This overload does not throw, and does no harm when the export failed before making the
        // file.
        fs::remove(staging, ec);
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

void exportCatalogueReportingErrors(AppState& state, const fs::path& destination) {
    std::shared_ptr<CatalogueDatabase> database = state.catalogueDatabase();
    if (!database) {
        state.setAlertError(AppError::exportFailed(QStringLiteral("The catalogue is not open.")));
        return;
    }
    // The copy runs on the catalogue's worker; the window stays responsive while it waits or copies.
    QPointer<AppState> target(&state);
    // The job holds its own share of the database and a copy of the path, so both stay valid while
    // it waits, whatever the state does meanwhile. The completion holds a QPointer instead, and
    // drops the message if the state is gone.
    state.catalogueWriter().run(
        &state,
        [database, destination] {
            if (std::optional<QString> failure = exportCatalogue(*database, destination))
                throw std::runtime_error(failure->toStdString());
        },
        [target](const std::optional<std::string>& failure) {
            if (failure && target) target->setAlertError(AppError::exportFailed(QString::fromStdString(*failure)));
        });
}

void restoreCatalogue(AppState& state, const fs::path& source) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        state.setAlertError(AppError::restoreFailed(QStringLiteral("%1 is a folder.").arg(text(source))));
        return;
    }
    if (const auto& database = state.catalogueDatabase(); database && isLiveCatalogue(*database, source)) {
        state.setAlertError(AppError::restoreFailed(
            QStringLiteral("%1 is the catalogue in use; choose an exported copy.").arg(text(source))));
        return;
    }
    // The state puts a failure in the main window's error.
    state.restoreDatabase(source);
}

} // namespace runyard
