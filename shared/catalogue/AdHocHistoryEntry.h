#pragma once
// A command run without being saved, remembered once per command text and working directory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/catalogue/RowValues.h"
#include "shared/db/Connection.h"
#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"

namespace runyard {

struct AdHocHistoryEntry {
    platform::Uuid id;
    std::string command;
    std::string workingDirectory;
    platform::Timestamp createdAt;
    platform::Timestamp lastRunAt;

    static constexpr std::string_view tableName = "adhoc_history";
    // How many entries the history keeps and lists.
    static constexpr int64_t historyLimit = 100;

    enum class Columns { id, command, workingDirectory, createdAt, lastRunAt };
    static std::string_view columnName(Columns column);
    static std::optional<Columns> column(std::string_view name);

    // Throws db::DatabaseError "Invalid UUID: <text>" when the id is not a UUID.
    static AdHocHistoryEntry fromRow(const db::Statement& row);
    RowValues encodeRow() const;

    nlohmann::ordered_json toJson() const; // keys in field order
    static AdHocHistoryEntry fromJson(const nlohmann::json& object);

    // The one-line text the palette lists: trimmed, cut at the first line break, and at most 50
    // user-perceived characters (47 and "..." when longer).
    std::string displayText() const;

    bool operator==(const AdHocHistoryEntry&) const = default;

    // --- Catalogue operations (reads and writes run inside the caller's read or write) ---
    // Newest first by last run, at most historyLimit.
    static std::vector<AdHocHistoryEntry> fetchRecent(db::Connection& connection);
    // Upsert by exact command and directory: an existing entry gets lastRunAt = now; else a new entry.
    static AdHocHistoryEntry recordRun(db::Connection& connection, const std::string& command,
                                       const std::string& workingDirectory);
    static bool deleteOne(db::Connection& connection, const platform::Uuid& id);
    static int64_t deleteMatching(db::Connection& connection, const std::string& command,
                                  const std::string& workingDirectory);
    // Keeps the `keep` entries with the latest last run and deletes the rest.
    static void trim(db::Connection& connection, int64_t keep);
    static int64_t deleteAll(db::Connection& connection);
};

// The display rule on its own, for any command text.
std::string adHocDisplayText(std::string_view command);

} // namespace runyard

template <> struct std::hash<runyard::AdHocHistoryEntry> {
    size_t operator()(const runyard::AdHocHistoryEntry& entry) const noexcept;
};
