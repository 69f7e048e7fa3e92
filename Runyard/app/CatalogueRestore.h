#pragma once
// Restore of the catalogue from the File menu (its export is settings/CatalogueExport, shared with the
// Storage tab).
#include <filesystem>

namespace runyard {

class AppState;

// Restores the catalogue from `source`; every failure ends in the main window's error
// ("Restore Failed: ..."). The live catalogue itself and folders are refused.
void restoreCatalogue(AppState& state, const std::filesystem::path& source);

} // namespace runyard
