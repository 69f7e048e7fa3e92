/*
 * Converts a saved command between its struct and two outside forms, a row of the catalogue table
 * and a JSON object with camelCase keys. fromRow and encodeRow are the row pair, and save and
 * update write what encodeRow yields; toJson and fromJson are the JSON pair. The environment map
 * is one text column in a row but a nested object in the JSON form. Reading that column forgives
 * bad text by giving an empty map, whereas a bad id or date throws in both forms.
 */
#include "shared/catalogue/CommandConfig.h"

#include <array>

#include "shared/catalogue/RecordSupport.h"
#include "shared/text/JsonString.h"

namespace runyard {

namespace {

// Indexed by the numeric value of Columns, so the order must match the enum: preCommand is 3 and
// gives "pre_command". The same names are spelled out again in fromRow and encodeRow, so a renamed
// or added column has to change in all of these places.
constexpr std::array<std::string_view, 13> columnNames = {
    "id",
    "name",
    "command",
    "pre_command",
    "working_directory",
    "environment_variables",
    "auto_restart",
    "restart_delay_seconds",
    "sort_order",
    "created_at",
    "updated_at",
    "last_run_at",
    "custom_icon_type",
};

} // namespace

std::string encodeEnvironmentVariables(const EnvironmentVariables& variables) {
    // Text that is not valid UTF-8 cannot be stored as JSON: the whole map is stored empty instead.
    const text::JsonStringStyle strict{.escapeSlash = true, .invalidUtf8 = text::InvalidUtf8::reject};
    // Builds the text by hand in map order: PATH=/bin and X=1 give {"PATH":"\/bin","X":"1"}.
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : variables) {
        if (!first) out += ',';
        first = false;
        if (!text::appendJsonString(out, name, strict)) return "{}";
        out += ':';
        if (!text::appendJsonString(out, value, strict)) return "{}";
    }
    out += '}';
    return out;
}

EnvironmentVariables decodeEnvironmentVariables(const std::optional<std::string>& text) {
    EnvironmentVariables variables;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in the empty map below. NULL is read as "{}".
    nlohmann::json parsed = nlohmann::json::parse(text.value_or("{}"), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return {};
    for (const auto& [name, value] : parsed.items()) {
        // One non-string value drops the entries already gathered too: {"A":"1","B":2} gives an
        // empty map, not A alone.
        if (!value.is_string()) return {};
        variables[name] = value.get<std::string>();
    }
    return variables;
}

std::string_view CommandConfig::columnName(Columns column) {
    return columnNames[static_cast<size_t>(column)];
}

std::optional<CommandConfig::Columns> CommandConfig::column(std::string_view name) {
    return detail::caseForName<Columns>(columnNames, name);
}

// A NULL created_at or updated_at throws, while a NULL last_run_at means no date. Damaged
// environment text does not throw, so the command still loads, without its variables.
CommandConfig CommandConfig::fromRow(const db::Statement& row) {
    // Every field is given, so none of the defaults (a random id, the clock read twice) is made.
    return CommandConfig{
        .id = detail::requiredUuid(row, "id"),
        .name = row.text("name"),
        .command = row.text("command"),
        .preCommand = row.optionalText("pre_command"),
        .workingDirectory = row.text("working_directory"),
        .environmentVariables = decodeEnvironmentVariables(row.optionalText("environment_variables")),
        .autoRestart = row.boolean("auto_restart"),
        .restartDelaySeconds = row.int64("restart_delay_seconds"),
        .sortOrder = row.int64("sort_order"),
        .createdAt = detail::requiredDate(row, "created_at"),
        .updatedAt = detail::requiredDate(row, "updated_at"),
        .lastRunAt = detail::optionalDate(row, "last_run_at"),
        .customIconType = row.optionalText("custom_icon_type"),
    };
}

RowValues CommandConfig::encodeRow() const {
    RowValues row;
    row.set("id", id);
    row.set("name", name);
    row.set("command", command);
    row.set("pre_command", preCommand);
    row.set("working_directory", workingDirectory);
    // A name or value that is not valid UTF-8 makes this "{}", so saving then replaces all stored
    // variables of the command without an error.
    row.set("environment_variables", encodeEnvironmentVariables(environmentVariables));
    row.set("auto_restart", autoRestart);
    row.set("restart_delay_seconds", restartDelaySeconds);
    row.set("sort_order", sortOrder);
    row.set("created_at", createdAt);
    row.set("updated_at", updatedAt);
    row.set("last_run_at", lastRunAt);
    row.set("custom_icon_type", customIconType);
    return row;
}

nlohmann::ordered_json CommandConfig::toJson() const {
    nlohmann::ordered_json object;
    object["id"] = id.toString();
    object["name"] = name;
    object["command"] = command;
    if (preCommand) object["preCommand"] = *preCommand;
    object["workingDirectory"] = workingDirectory;
    // Set before the loop so that an empty map still writes {}; fromJson requires the key and
    // would throw without it.
    object["environmentVariables"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : environmentVariables)
        object["environmentVariables"][key] = value;
    object["autoRestart"] = autoRestart;
    object["restartDelaySeconds"] = restartDelaySeconds;
    object["sortOrder"] = sortOrder;
    object["createdAt"] = platform::formatStoredDate(createdAt);
    object["updatedAt"] = platform::formatStoredDate(updatedAt);
    if (lastRunAt) object["lastRunAt"] = platform::formatStoredDate(*lastRunAt);
    if (customIconType) object["customIconType"] = *customIconType;
    return object;
}

CommandConfig CommandConfig::fromJson(const nlohmann::json& object) {
    CommandConfig config;
    config.id = detail::jsonUuid(object, "id");
    config.name = object.at("name").get<std::string>();
    config.command = object.at("command").get<std::string>();
    // Only the key's presence is tested: an explicit null reaches get and throws, which is why
    // toJson leaves absent values out.
    if (object.contains("preCommand")) config.preCommand = object.at("preCommand").get<std::string>();
    config.workingDirectory = object.at("workingDirectory").get<std::string>();
    // Stricter than decodeEnvironmentVariables: a non-string value throws here instead of emptying
    // the map.
    config.environmentVariables = object.at("environmentVariables").get<EnvironmentVariables>();
    config.autoRestart = object.at("autoRestart").get<bool>();
    // A fractional number is truncated, not rejected: 2.5 becomes 2.
    config.restartDelaySeconds = object.at("restartDelaySeconds").get<int64_t>();
    config.sortOrder = object.at("sortOrder").get<int64_t>();
    config.createdAt = detail::jsonDate(object, "createdAt");
    config.updatedAt = detail::jsonDate(object, "updatedAt");
    if (object.contains("lastRunAt")) config.lastRunAt = detail::jsonDate(object, "lastRunAt");
    if (object.contains("customIconType"))
        config.customIconType = object.at("customIconType").get<std::string>();
    return config;
}

// Tries the update first and inserts only when no row matched. The two statements belong in one
// write transaction, or another writer could add the same id between them.
void CommandConfig::save(db::Connection& connection) const {
    RowValues row = encodeRow();
    if (!updateRow(connection, tableName, row)) insertRow(connection, tableName, row);
}

void CommandConfig::update(db::Connection& connection) const {
    // Unlike save, a missing row is an error, so a command deleted in the meantime is not brought
    // back.
    if (!updateRow(connection, tableName, encodeRow()))
        throw RecordNotFoundError(std::string(tableName), id.toString());
}

bool CommandConfig::deleteOne(db::Connection& connection, const platform::Uuid& id) {
    // Touches the command's own row only; CatalogueDatabase::deleteCommandAndSidebarRows also
    // removes its sidebar rows.
    return connection.run("DELETE FROM command_configs WHERE id = ?", id.toString()) > 0;
}

} // namespace runyard

// Mixes in the same fields that the defaulted operator== compares, so equal commands hash alike. A
// copy that differs only in lastRunAt is a different key in a hash container.
size_t std::hash<runyard::CommandConfig>::operator()(const runyard::CommandConfig& config) const noexcept {
    using runyard::detail::hashValue;
    size_t seed = 0;
    hashValue(seed, config.id);
    hashValue(seed, config.name);
    hashValue(seed, config.command);
    hashValue(seed, config.preCommand);
    hashValue(seed, config.workingDirectory);
    // The map is ordered by name, so its contribution does not depend on the order entries were added in.
    for (const auto& [name, value] : config.environmentVariables) {
        hashValue(seed, name);
        hashValue(seed, value);
    }
    hashValue(seed, config.autoRestart);
    hashValue(seed, config.restartDelaySeconds);
    hashValue(seed, config.sortOrder);
    hashValue(seed, config.createdAt);
    hashValue(seed, config.updatedAt);
    hashValue(seed, config.lastRunAt);
    hashValue(seed, config.customIconType);
    return seed;
}
