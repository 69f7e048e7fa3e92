#include "shared/catalogue/CommandConfig.h"

#include <array>

#include "shared/catalogue/RecordSupport.h"

namespace runyard {

namespace {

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

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t length;
    uint32_t codePoint;
    if ((c & 0xE0) == 0xC0)
        length = 2, codePoint = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        length = 3, codePoint = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        length = 4, codePoint = c & 0x07;
    else
        return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < minimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// A JSON string literal: the standard escapes, "/" as "\/", everything else (also non-ASCII) as it is.
// False when the text is not valid UTF-8.
bool appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        char c = text[i++];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return true;
}

} // namespace

std::string encodeEnvironmentVariables(const EnvironmentVariables& variables) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : variables) {
        if (!first) out += ',';
        first = false;
        if (!appendJsonString(out, name)) return "{}";
        out += ':';
        if (!appendJsonString(out, value)) return "{}";
    }
    out += '}';
    return out;
}

EnvironmentVariables decodeEnvironmentVariables(const std::optional<std::string>& text) {
    EnvironmentVariables variables;
    nlohmann::json parsed = nlohmann::json::parse(text.value_or("{}"), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return {};
    for (const auto& [name, value] : parsed.items()) {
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

CommandConfig CommandConfig::fromRow(const db::Statement& row) {
    CommandConfig config;
    config.id = detail::requiredUuid(row, "id");
    config.name = row.text("name");
    config.command = row.text("command");
    config.preCommand = row.optionalText("pre_command");
    config.workingDirectory = row.text("working_directory");
    config.environmentVariables = decodeEnvironmentVariables(row.optionalText("environment_variables"));
    config.autoRestart = row.boolean("auto_restart");
    config.restartDelaySeconds = row.int64("restart_delay_seconds");
    config.sortOrder = row.int64("sort_order");
    config.createdAt = detail::requiredDate(row, "created_at");
    config.updatedAt = detail::requiredDate(row, "updated_at");
    config.lastRunAt = detail::optionalDate(row, "last_run_at");
    config.customIconType = row.optionalText("custom_icon_type");
    return config;
}

RowValues CommandConfig::encodeRow() const {
    RowValues row;
    row.set("id", id);
    row.set("name", name);
    row.set("command", command);
    row.set("pre_command", preCommand);
    row.set("working_directory", workingDirectory);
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
    if (object.contains("preCommand")) config.preCommand = object.at("preCommand").get<std::string>();
    config.workingDirectory = object.at("workingDirectory").get<std::string>();
    config.environmentVariables = object.at("environmentVariables").get<EnvironmentVariables>();
    config.autoRestart = object.at("autoRestart").get<bool>();
    config.restartDelaySeconds = object.at("restartDelaySeconds").get<int64_t>();
    config.sortOrder = object.at("sortOrder").get<int64_t>();
    config.createdAt = detail::jsonDate(object, "createdAt");
    config.updatedAt = detail::jsonDate(object, "updatedAt");
    if (object.contains("lastRunAt")) config.lastRunAt = detail::jsonDate(object, "lastRunAt");
    if (object.contains("customIconType"))
        config.customIconType = object.at("customIconType").get<std::string>();
    return config;
}

void CommandConfig::save(db::Connection& connection) const {
    RowValues row = encodeRow();
    if (!updateRow(connection, tableName, row)) insertRow(connection, tableName, row);
}

void CommandConfig::update(db::Connection& connection) const {
    if (!updateRow(connection, tableName, encodeRow()))
        throw RecordNotFoundError(std::string(tableName), id.toString());
}

bool CommandConfig::deleteOne(db::Connection& connection, const platform::Uuid& id) {
    return connection.run("DELETE FROM command_configs WHERE id = ?", id.toString()) > 0;
}

} // namespace runyard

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
