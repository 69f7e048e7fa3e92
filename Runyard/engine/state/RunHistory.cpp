/*
 * Keeps an in-memory list ahead of the catalogue: recording and removing change entries_ and emit
 * first, then hand a write to the writer, whose completion settles the list or undoes the change.
 * record() has the longest path: show the run, store it, adopt the stored entry, trim the table,
 * trim the list. deleteEntry(), forget() and clear() share removeEntries() and differ in the
 * matching test and the write body. The list can change before a completion runs, so completions
 * look entries up again and hold no iterators.
 */
#include "Runyard/engine/state/RunHistory.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/output/ObservableProperty.h"
#include "shared/platform/Dates.h"

namespace runyard {

namespace {

// Strictly greater, as a sort needs: entries with equal times count as equivalent, and the stable
// sorts leave them in their present order.
bool newestFirst(const AdHocHistoryEntry& a, const AdHocHistoryEntry& b) {
    return a.lastRunAt > b.lastRunAt;
}

// Removes the entries `matches` accepts and returns them.
template <class Matches>
std::vector<AdHocHistoryEntry> takeEntries(std::vector<AdHocHistoryEntry>& list, Matches&& matches) {
    // Copied before erasing, so the caller can put the entries back. `matches` runs over the list
    // twice and must give the same answers both times.
    std::vector<AdHocHistoryEntry> taken;
    std::copy_if(list.begin(), list.end(), std::back_inserter(taken), matches);
    std::erase_if(list, matches);
    return taken;
}

} // namespace

RunHistory::RunHistory(CatalogueWriter& writer, CurrentCatalogue catalogue, ReportFailure report,
                       QObject* parent)
    : QObject(parent), writer_(writer), catalogue_(std::move(catalogue)), report_(std::move(report)) {}

bool RunHistory::hasCatalogue() const {
    // Asked for anew on each call, since a restore may swap the catalogue. One whose opening
    // failed exists but has no queue.
    const auto& catalogue = catalogue_();
    return catalogue && catalogue->dbQueue();
}

void RunHistory::setEntries(std::vector<AdHocHistoryEntry> value) {
    if (assignIfChanged(entries_, std::move(value))) emit entriesChanged();
}
void RunHistory::modifyEntries(const std::function<void(std::vector<AdHocHistoryEntry>&)>& change) {
    change(entries_);
    emit entriesChanged();
}

void RunHistory::record(const std::string& command, const std::string& workingDirectory) {
    if (!hasCatalogue()) {
        log::toOutput(log::catalogue(),
                      std::string("Failed to record ad-hoc history: ") +
                          CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized).what());
        return;
    }
    // The run shows in the list at once; the stored entry takes its place once it is written.
    std::optional<AdHocHistoryEntry> previous;
    AdHocHistoryEntry shown{platform::Uuid::random(), command, workingDirectory, platform::now(),
                            platform::now()};
    modifyEntries([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) {
            return e.command == command && e.workingDirectory == workingDirectory;
        });
        if (it != list.end()) {
            // Kept whole for the undo. `shown` then takes over the existing entry, id included, so
            // that a failed write can find it by that id.
            previous = *it;
            it->lastRunAt = shown.lastRunAt;
            shown = *it;
        } else {
            // Put in front, so that with equal times the stable sort leaves the new run first.
            list.insert(list.begin(), shown);
        }
        std::stable_sort(list.begin(), list.end(), newestFirst);
    });
    // Shared by the write body, which fills it, and the completion, which reads it after record()
    // has returned.
    auto recorded = std::make_shared<AdHocHistoryEntry>();
    writer_.write(
        catalogue_(), this,
        [recorded, command, workingDirectory, shownId = shown.id](db::Connection& connection) {
            // Asked before recordRun(), because afterwards the query could not tell a new row from
            // an old one. A row that existed keeps its own id, and the list adopts that id in the
            // completion.
            const bool existed =
                connection
                    .scalarText(
                        "SELECT id FROM adhoc_history WHERE command = ? AND working_directory = ? LIMIT 1",
                        command, workingDirectory)
                    .has_value();
            *recorded = AdHocHistoryEntry::recordRun(connection, command, workingDirectory);
            if (!existed && recorded->id != shownId) {
                // A new row keeps the id the list already shows, so deleting that entry deletes the row.
                connection.run("UPDATE adhoc_history SET id = ? WHERE id = ?", shownId.toString(),
                               recorded->id.toString());
                recorded->id = shownId;
            }
        },
        [this, recorded, shown, previous](const std::optional<std::string>& failure) {
            // The entry shown for this run, unless it was deleted or forgotten meanwhile.
            auto shownEntry = [&](auto& list) {
                return std::find_if(list.begin(), list.end(),
                                    [&](const auto& e) { return e.id == shown.id; });
            };
            if (failure) {
                report_("Failed to record ad-hoc history: ", *failure);
                modifyEntries([&](auto& list) {
                    auto it = shownEntry(list);
                    if (it == list.end()) return;
                    // A repeated run gets its former entry and time back; a first run leaves the
                    // list.
                    if (previous)
                        *it = *previous;
                    else
                        list.erase(it);
                    std::stable_sort(list.begin(), list.end(), newestFirst);
                });
                return;
            }
            // The stored entry takes the place of the one shown for the same command and folder, unless that
            // was deleted or forgotten meanwhile; a later run shown since keeps its time.
            modifyEntries([&](auto& list) {
                // Found by command and folder, not by id, since a row stored earlier may have
                // another id than the one shown.
                auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) {
                    return e.command == recorded->command && e.workingDirectory == recorded->workingDirectory;
                });
                if (it == list.end()) return;
                // If the command ran at 10:00 and again at 10:05 before this completion, 10:05
                // survives and the entry keeps its place in the order.
                const auto latest = std::max(it->lastRunAt, recorded->lastRunAt);
                *it = *recorded;
                it->lastRunAt = latest;
                std::stable_sort(list.begin(), list.end(), newestFirst);
            });
            // Trimming is a second write, begun once the run is stored. If it fails, that is
            // reported and the recorded entry stays.
            writer_.write(
                catalogue_(), this,
                [](db::Connection& connection) {
                    AdHocHistoryEntry::trim(connection, AdHocHistoryEntry::historyLimit);
                },
                [this](const std::optional<std::string>& trimFailure) {
                    if (trimFailure) {
                        report_("Failed to record ad-hoc history: ", *trimFailure);
                        return;
                    }
                    if (static_cast<int64_t>(entries_.size()) > AdHocHistoryEntry::historyLimit) {
                        // Cut in a copy, because setEntries() compares the new list with the
                        // present one. The list is newest first, so resize() drops the oldest
                        // entries.
                        auto trimmed = entries_;
                        trimmed.resize(static_cast<size_t>(AdHocHistoryEntry::historyLimit));
                        setEntries(std::move(trimmed));
                    }
                });
        });
}

// Each change shows at once; the catalogue write follows on the catalogue's worker. When it fails, the
// entries it removed come back, so the list shows what is stored.
void RunHistory::removeEntries(const std::function<bool(const AdHocHistoryEntry&)>& matches,
                               const char* failureText, CatalogueWriter::Body body) {
    std::vector<AdHocHistoryEntry> removed;
    modifyEntries([&](auto& list) { removed = takeEntries(list, matches); });
    // Without a catalogue the removal is made in the list alone.
    if (!hasCatalogue()) return;
    writer_.write(catalogue_(), this, std::move(body),
                  [this, removed, failureText](const std::optional<std::string>& failure) {
                      if (!failure) return;
                      report_(failureText, *failure);
                      modifyEntries([&](auto& list) {
                          // An id that is already back in the list is not added twice. The sort
                          // then returns each entry to its place by time.
                          for (const auto& entry : removed)
                              if (std::none_of(list.begin(), list.end(),
                                               [&](const auto& e) { return e.id == entry.id; }))
                                  list.push_back(entry);
                          std::stable_sort(list.begin(), list.end(), newestFirst);
                      });
                  });
}

void RunHistory::deleteEntry(const AdHocHistoryEntry& entry) {
    const platform::Uuid id = entry.id; // the caller's entry may live in the list itself
    removeEntries([id](const AdHocHistoryEntry& e) { return e.id == id; },
                  "Failed to delete ad-hoc history entry: ",
                  [id](db::Connection& connection) { AdHocHistoryEntry::deleteOne(connection, id); });
}

// Both texts must be equal, so "make" run in another folder stays.
void RunHistory::forget(const std::string& command, const std::string& workingDirectory) {
    removeEntries(
        [command, workingDirectory](const AdHocHistoryEntry& e) {
            return e.command == command && e.workingDirectory == workingDirectory;
        },
        "Failed to delete ad-hoc history entry: ",
        [command, workingDirectory](db::Connection& connection) {
            AdHocHistoryEntry::deleteMatching(connection, command, workingDirectory);
        });
}

// The test accepts everything, so a failed write brings the whole former list back.
void RunHistory::clear() {
    removeEntries([](const AdHocHistoryEntry&) { return true; }, "Failed to clear ad-hoc history: ",
                  [](db::Connection& connection) { AdHocHistoryEntry::deleteAll(connection); });
}

std::vector<AdHocHistoryEntry> RunHistory::filtered(const QString& query) const {
    if (query.isEmpty()) return entries_;
    // Both sides are lowered, so "GIT" finds "git status". The folder is not searched, and the
    // matches keep the list's order.
    const QString needle = query.toLower();
    std::vector<AdHocHistoryEntry> result;
    for (const auto& entry : entries_)
        if (QString::fromStdString(entry.command).toLower().contains(needle)) result.push_back(entry);
    return result;
}

} // namespace runyard
