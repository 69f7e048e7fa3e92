#pragma once
// What the previous session left in the catalogue, read back: the saved commands, the ad-hoc history
// and the sidebar (its separators, its order, and its rows, which come back as stopped entries). The
// read may run on a thread of its own while the windows are built (begun at start-up, taken by the
// first load); turning the stored rows into entries is a pure function of the rows, the saved commands
// and the entries already live. It touches only the catalogue it is given, and only to read: the
// application state applies what it returns to its lists.
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/catalogue/AdHocHistoryEntry.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/catalogue/SidebarRecords.h"

namespace runyard {

class SessionRestore {
  public:
    // What is read, in this order; a read that fails leaves it and the reads after it out, with the
    // error. Without an open catalogue every part is there and empty.
    struct StoredSession {
        std::optional<std::vector<CommandConfig>> commands;
        std::optional<std::vector<AdHocHistoryEntry>> adHocHistory;
        std::optional<std::pair<SidebarContents, std::vector<SidebarOrderEntry>>> sidebar;
        std::exception_ptr error;
    };

    static StoredSession read(const std::shared_ptr<CatalogueDatabase>& catalogue);
    // Begins reading `catalogue` on a thread of its own, for the next take().
    void beginReading(std::shared_ptr<CatalogueDatabase> catalogue);
    // The read begun earlier, once; after that a fresh read of `catalogue`.
    StoredSession take(const std::shared_ptr<CatalogueDatabase>& catalogue);

    // The stored rows as stopped entries, in the rows' order: a saved command's row only while the
    // command is saved (the first command with an id counts), an ad-hoc row only with its command text
    // and folder, and no row whose id is live already or came earlier.
    static std::vector<RunningProcessPtr> restoredEntries(const std::vector<SidebarProcess>& rows,
                                                          const std::vector<CommandConfig>& commands,
                                                          const std::vector<RunningProcessPtr>& live);

  private:
    std::future<StoredSession> started_;
};

} // namespace runyard
