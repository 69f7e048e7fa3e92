// Operations on the ad-hoc history the palette offers: deleting entries, forgetting a command, clearing
// it, and filtering it. Recording a run is the engine's (AppState.cpp).
#include <QString>
#include <cstdio>

#include "Runyard/engine/state/AppState.h"

namespace runyard {

namespace {

void printFailure(const char* what, const std::exception& error) {
    std::printf("%s%s\n", what, error.what());
    std::fflush(stdout);
}

} // namespace

void AppState::deleteAdHocHistoryEntry(const AdHocHistoryEntry& entry) {
    const platform::Uuid id = entry.id; // the caller's entry may live in the list itself
    try {
        if (databaseManager_ && databaseManager_->dbQueue())
            databaseManager_->write(
                [&](db::Connection& connection) { AdHocHistoryEntry::deleteOne(connection, id); });
    } catch (const std::exception& error) {
        printFailure("Failed to delete ad-hoc history entry: ", error);
        return;
    }
    modifyAdHocHistory(
        [&](auto& list) { std::erase_if(list, [&](const AdHocHistoryEntry& e) { return e.id == id; }); });
}

void AppState::forgetAdHocCommand(const std::string& command, const std::string& workingDirectory) {
    try {
        if (databaseManager_ && databaseManager_->dbQueue())
            databaseManager_->write([&](db::Connection& connection) {
                AdHocHistoryEntry::deleteMatching(connection, command, workingDirectory);
            });
    } catch (const std::exception& error) {
        printFailure("Failed to delete ad-hoc history entry: ", error);
        return;
    }
    modifyAdHocHistory([&](auto& list) {
        std::erase_if(list, [&](const AdHocHistoryEntry& e) {
            return e.command == command && e.workingDirectory == workingDirectory;
        });
    });
}

void AppState::clearAdHocHistory() {
    try {
        if (databaseManager_ && databaseManager_->dbQueue())
            databaseManager_->write(
                [](db::Connection& connection) { AdHocHistoryEntry::deleteAll(connection); });
    } catch (const std::exception& error) {
        printFailure("Failed to clear ad-hoc history: ", error);
        return;
    }
    modifyAdHocHistory([](auto& list) { list.clear(); });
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
