#pragma once
// Exporting the catalogue to a file the user chose, from the File menu and the Storage tab alike. The
// copy is made under a temporary name in the destination's folder and renamed over the destination,
// so an existing file (the user confirmed replacing it) is replaced whole or not at all; a folder and
// the live catalogue (or one of its companion files) are never a destination.
#include <filesystem>
#include <functional>
#include <string>

namespace runyard {

class AppState;
class CatalogueDatabase;

// Throws the catalogue's errors (CatalogueDatabaseError: notInitialized, sameFile), a
// db::DatabaseError when the copy fails, or a std::runtime_error with the file system's reason.
void exportCatalogue(const CatalogueDatabase& database, const std::filesystem::path& destination);

// Runs the export on the catalogue's worker, so the window never waits for it. A failure becomes the
// main window's error ("Export Failed: ...") and is then handed to `onFailure`, when given.
void exportCatalogueReportingErrors(AppState& state, const std::filesystem::path& destination,
                                    std::function<void(const std::string&)> onFailure = {});

} // namespace runyard
