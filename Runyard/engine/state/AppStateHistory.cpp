// Operations on the ad-hoc history the palette offers: deleting entries, forgetting a command, clearing
// it, and filtering it. Recording a run is the engine's (AppState.cpp).
#include <QString>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace {

// Removes the entries `matches` accepts and returns them.
template <class Matches>
std::vector<AdHocHistoryEntry> takeEntries(std::vector<AdHocHistoryEntry>& list, Matches&& matches) {
    std::vector<AdHocHistoryEntry> taken;
    std::copy_if(list.begin(), list.end(), std::back_inserter(taken), matches);
    std::erase_if(list, matches);
    return taken;
}

} // namespace

// Each change shows at once; the catalogue write follows on the catalogue's worker. When it fails, the
// entries it removed come back, so the list shows what is stored.
void AppState::removeHistoryEntries(const std::function<bool(const AdHocHistoryEntry&)>& matches, const char* failureText,
                                    CatalogueWriter::Body body) {
    std::vector<AdHocHistoryEntry> removed;
    modifyAdHocHistory([&](auto& list) { removed = takeEntries(list, matches); });
    if (!hasCatalogue()) return;
    catalogueWriter_->write(catalogueDatabase_, this, std::move(body),
                            [this, removed, failureText](const std::optional<std::string>& failure) {
                                if (!failure) return;
                                reportCatalogueFailure(failureText, *failure);
                                modifyAdHocHistory([&](auto& list) {
                                    for (const auto& entry : removed)
                                        if (std::none_of(list.begin(), list.end(),
                                                         [&](const auto& e) { return e.id == entry.id; }))
                                            list.push_back(entry);
                                    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                                        return a.lastRunAt > b.lastRunAt;
                                    });
                                });
                            });
}

void AppState::deleteAdHocHistoryEntry(const AdHocHistoryEntry& entry) {
    const platform::Uuid id = entry.id; // the caller's entry may live in the list itself
    removeHistoryEntries([id](const AdHocHistoryEntry& e) { return e.id == id; },
                         "Failed to delete ad-hoc history entry: ",
                         [id](db::Connection& connection) { AdHocHistoryEntry::deleteOne(connection, id); });
}

void AppState::forgetAdHocCommand(const std::string& command, const std::string& workingDirectory) {
    removeHistoryEntries(
        [command, workingDirectory](const AdHocHistoryEntry& e) {
            return e.command == command && e.workingDirectory == workingDirectory;
        },
        "Failed to delete ad-hoc history entry: ",
        [command, workingDirectory](db::Connection& connection) {
            AdHocHistoryEntry::deleteMatching(connection, command, workingDirectory);
        });
}

void AppState::clearAdHocHistory() {
    removeHistoryEntries([](const AdHocHistoryEntry&) { return true; }, "Failed to clear ad-hoc history: ",
                         [](db::Connection& connection) { AdHocHistoryEntry::deleteAll(connection); });
}

std::vector<AdHocHistoryEntry> AppState::filteredAdHocHistory(const QString& query) const {
    if (query.isEmpty()) return adHocHistory_;
    const QString needle = query.toLower();
    std::vector<AdHocHistoryEntry> result;
    for (const auto& entry : adHocHistory_)
        if (QString::fromStdString(entry.command).toLower().contains(needle)) result.push_back(entry);
    return result;
}

} // namespace runyard
