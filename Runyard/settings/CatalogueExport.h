#pragma once
// Exporting the catalogue to a file the user chose. The copy is made under a temporary name in the
// destination's folder and renamed over the destination, so an existing file (the user confirmed
// replacing it) is replaced whole or not at all; the live catalogue itself is never a destination.
#include <filesystem>

namespace runyard {

class CatalogueDatabase;

// Throws the catalogue's errors (CatalogueDatabaseError: notInitialized, sameFile) or a
// std::runtime_error with the file system's reason.
void exportCatalogue(const CatalogueDatabase& database, const std::filesystem::path& destination);

} // namespace runyard
