#pragma once
// The app's handle on the catalogue: the one queue (none when opening failed) and the storage location
// it was opened for. Every operation is the shared catalogue's; the app runs them on the main thread.
#include <memory>

#include "shared/catalogue/CatalogueDatabase.h"

namespace runyard {

class DatabaseManager : public CatalogueDatabase {
  public:
    using CatalogueDatabase::CatalogueDatabase;
};

} // namespace runyard
