#include "Runyard/app/CatalogueTransfer.h"

#include <QUuid>
#include <system_error>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace fs = std::filesystem;

namespace {

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

bool isLiveCatalogue(const DatabaseManager& database, const fs::path& path) {
    const fs::path live = database.databasePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (sameFile(path, fs::path(live.string() + suffix))) return true;
    return false;
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

std::optional<QString> exportCatalogue(const DatabaseManager& database, const fs::path& destination) {
    std::error_code ec;
    if (destination.empty()) return QStringLiteral("No file was chosen.");
    if (fs::is_directory(destination, ec)) return QStringLiteral("%1 is a folder.").arg(text(destination));
    if (isLiveCatalogue(database, destination))
        return QStringLiteral("%1 is the catalogue in use; choose another file.").arg(text(destination));
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    const fs::path staging =
        folder / (".runyard-export-" + QUuid::createUuid().toString(QUuid::Id128).toStdString() + ".sqlite");
    try {
        database.exportDatabase(staging);
        fs::rename(staging, destination);
    } catch (const std::exception& error) {
        fs::remove(staging, ec);
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

void exportCatalogueReportingErrors(AppState& state, const fs::path& destination) {
    const auto& database = state.databaseManager();
    std::optional<QString> failure = database ? exportCatalogue(*database, destination)
                                              : std::optional<QString>(QStringLiteral("The catalogue is not open."));
    if (failure) state.setAlertError(AppError::exportFailed(*failure));
}

void restoreCatalogue(AppState& state, const fs::path& source) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        state.setAlertError(AppError::restoreFailed(QStringLiteral("%1 is a folder.").arg(text(source))));
        return;
    }
    if (const auto& database = state.databaseManager(); database && isLiveCatalogue(*database, source)) {
        state.setAlertError(AppError::restoreFailed(
            QStringLiteral("%1 is the catalogue in use; choose an exported copy.").arg(text(source))));
        return;
    }
    try {
        state.restoreDatabase(source);
    } catch (const std::exception&) {
        // The state has already put the failure in the main window's error.
    }
}

} // namespace runyard
