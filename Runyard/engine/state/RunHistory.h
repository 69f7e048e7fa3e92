#pragma once
// The ad-hoc history the palette offers: the commands typed and run outside the catalogue's saved
// commands, newest first, at most the history's limit. It holds the list with its change signal
// (silent when an equal list is assigned, always after a change in place), records a run, deletes an
// entry, forgets a command in a folder, clears the list and filters it. Each change shows at once;
// the catalogue write follows through the state's catalogue writer, and a failed write is reported
// and undone, so the list shows what is stored. It touches only that list, the history's rows in the
// catalogue (through the writer and the catalogue it is given) and the failure report it is given.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runyard/engine/state/CatalogueWriter.h"
#include "shared/catalogue/AdHocHistoryEntry.h"
#include "shared/catalogue/CatalogueDatabase.h"

namespace runyard {

class RunHistory : public QObject {
    Q_OBJECT

  public:
    // The catalogue as it is now (a restore replaces it).
    using CurrentCatalogue = std::function<const std::shared_ptr<CatalogueDatabase>&()>;
    // Shows "<what><failure>" as a failure of the catalogue.
    using ReportFailure = std::function<void(const char* what, const std::string& failure)>;

    RunHistory(CatalogueWriter& writer, CurrentCatalogue catalogue, ReportFailure report,
               QObject* parent = nullptr);

    const std::vector<AdHocHistoryEntry>& entries() const { return entries_; }
    void setEntries(std::vector<AdHocHistoryEntry> value);
    void modifyEntries(const std::function<void(std::vector<AdHocHistoryEntry>&)>& change);

    // A run of `command` in `workingDirectory`: in the list at once, then in the catalogue's history.
    void record(const std::string& command, const std::string& workingDirectory);
    void deleteEntry(const AdHocHistoryEntry& entry);
    void forget(const std::string& command, const std::string& workingDirectory);
    void clear();
    // Entries whose command holds `query`, ignoring case; all of them for an empty query.
    std::vector<AdHocHistoryEntry> filtered(const QString& query) const;

  signals:
    void entriesChanged();

  private:
    bool hasCatalogue() const;
    // Removes entries at once and deletes their rows with `body`; a failure brings them back.
    void removeEntries(const std::function<bool(const AdHocHistoryEntry&)>& matches, const char* failureText,
                       CatalogueWriter::Body body);

    CatalogueWriter& writer_;
    CurrentCatalogue catalogue_;
    ReportFailure report_;
    std::vector<AdHocHistoryEntry> entries_;
};

} // namespace runyard
