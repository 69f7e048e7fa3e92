#pragma once
// Export and restore of the catalogue from the File menu.
#include <QString>
#include <filesystem>
#include <optional>

namespace runyard {

class AppState;
class CatalogueDatabase;

// Copies the catalogue to `destination`, replacing what is there (the user agreed to that in the
// chooser): a copy beside the destination first, then a rename over it. Refuses folders and the live
// catalogue itself. Returns the failure's message, or nothing on success.
std::optional<QString> exportCatalogue(const CatalogueDatabase& database, const std::filesystem::path& destination);

// Export with the failure reported as the main window's error ("Export Failed: ...").
void exportCatalogueReportingErrors(AppState& state, const std::filesystem::path& destination);

// Restores the catalogue from `source`; every failure ends in the main window's error
// ("Restore Failed: ..."). The live catalogue itself and folders are refused.
void restoreCatalogue(AppState& state, const std::filesystem::path& source);

} // namespace runyard
