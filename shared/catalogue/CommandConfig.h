#pragma once
// A saved command: one row of "command_configs", the same record in the app and the tool.
#include <cstdint>
#include <functional>
#include <map>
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

// Name to value. An ordered map: two maps with the same entries are equal whatever order they were built in.
using EnvironmentVariables = std::map<std::string, std::string>;

struct CommandConfig {
    platform::Uuid id = platform::Uuid::random();
    std::string name;
    std::string command;
    std::optional<std::string> preCommand;
    std::string workingDirectory = "~";
    EnvironmentVariables environmentVariables;
    bool autoRestart = false;
    int64_t restartDelaySeconds = 5;
    int64_t sortOrder = 0;
    platform::Timestamp createdAt = platform::now();
    platform::Timestamp updatedAt = platform::now();
    std::optional<platform::Timestamp> lastRunAt;
    std::optional<std::string> customIconType;

    static constexpr std::string_view tableName = "command_configs";

    enum class Columns {
        id,
        name,
        command,
        preCommand,
        workingDirectory,
        environmentVariables,
        autoRestart,
        restartDelaySeconds,
        sortOrder,
        createdAt,
        updatedAt,
        lastRunAt,
        customIconType,
    };
    // The column name of a case ("pre_command", ...), and the case of a column name (none for others).
    static std::string_view columnName(Columns column);
    static std::optional<Columns> column(std::string_view name);

    // Row decoding from a statement positioned on a row of "command_configs" (columns read by name).
    // Throws db::DatabaseError "Invalid UUID: <text>" when the id is not a UUID.
    static CommandConfig fromRow(const db::Statement& row);
    // Row encoding: the thirteen columns in table order of the record.
    RowValues encodeRow() const;

    // Keyed coding form: camelCase keys in field order; preCommand, lastRunAt and customIconType left
    // out when absent. fromJson throws nlohmann::json::exception when a required key is missing or mistyped,
    // std::invalid_argument when an id or date text is malformed.
    nlohmann::ordered_json toJson() const; // keys in field order
    static CommandConfig fromJson(const nlohmann::json& object);

    bool operator==(const CommandConfig&) const = default;

    // --- Catalogue writes (inside the caller's write transaction) ---
    // Updates the row with this id, or inserts the record when there is none.
    void save(db::Connection& connection) const;
    // Updates the row with this id; throws RecordNotFoundError when there is none (nothing inserted).
    void update(db::Connection& connection) const;
    // Deletes the row with this id; true when a row was deleted.
    static bool deleteOne(db::Connection& connection, const platform::Uuid& id);
};

// The stored text of an environment map: compact JSON, "/" escaped as "\/", non-ASCII written as UTF-8.
// "{}" for an empty map, and also when a name or value is not valid UTF-8.
std::string encodeEnvironmentVariables(const EnvironmentVariables& variables);
// Any JSON object of string values; NULL, empty, invalid JSON, a non-object or a non-string value: empty map.
EnvironmentVariables decodeEnvironmentVariables(const std::optional<std::string>& text);

} // namespace runyard

template <> struct std::hash<runyard::CommandConfig> {
    size_t operator()(const runyard::CommandConfig& config) const noexcept;
};
