/*
 * Turns away a folder or the catalogue in use with an alert on the state, and hands any other
 * source to the state's own restore.
 */
#include "Runyard/app/CatalogueRestore.h"

#include <system_error>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace fs = std::filesystem;

namespace {

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

void restoreCatalogue(AppState& state, const fs::path& source) {
    // With an error code, a missing or unreadable path does not throw here; it counts as no folder
    // and goes on to the restore.
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        state.setAlertError(AppError::restoreFailed(QStringLiteral("%1 is a folder.").arg(text(source))));
        return;
    }
    // With no catalogue open there is nothing to compare, so the restore still goes ahead.
    if (const auto& database = state.catalogueDatabase(); database && database->isCatalogueFile(source)) {
        state.setAlertError(AppError::restoreFailed(
            QStringLiteral("%1 is the catalogue in use; choose an exported copy.").arg(text(source))));
        return;
    }
    // The state puts a failure in the main window's error.
    state.restoreDatabase(source);
}

} // namespace runyard
