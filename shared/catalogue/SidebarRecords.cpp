/*
 * Converts the stored sidebar rows, processes and separators, between database rows, JSON and
 * their structs, and builds and parses the drag text that names one of them. Row decoding is
 * forgiving and fills in substitutes for most bad or NULL columns, while JSON decoding throws on a
 * missing or mistyped required member. Both kinds share one table and are told apart by the item
 * type, which is written on encoding but not checked on decoding, so the caller must pick the
 * struct that fits the row.
 */
#include "shared/catalogue/SidebarRecords.h"

#include <array>

#include "shared/catalogue/RecordSupport.h"

namespace runyard {

namespace {

// Indexed by SidebarProcess::Columns, so the order must match the enum: commandConfigId is 3 and
// gives "command_config_id". A column added to one must be added at the same place in the other.
constexpr std::array<std::string_view, 8> processColumnNames = {
    "id",           "item_type", "sort_order",   "command_config_id",
    "display_name", "is_adhoc",  "command_text", "working_directory"};
constexpr std::array<std::string_view, 5> separatorColumnNames = {"id", "item_type", "sort_order",
                                                                  "separator_label", "separator_icon"};

// Sidebar rows never fail on their id: a bad one is replaced by a new random id.
platform::Uuid lenientUuid(const db::Statement& row, std::string_view column) {
    // NULL and unparsable text both end as no id. The replacement is not written back here, so
    // decoding the same bad row twice gives two different ids.
    std::optional<std::string> text = row.optionalText(column);
    std::optional<platform::Uuid> id = text ? platform::Uuid::parse(*text) : std::nullopt;
    return id ? *id : platform::Uuid::random();
}

// A missing key and an explicit null both read as none; a value of another type still throws
// nlohmann's type error.
template <class T> std::optional<T> optionalMember(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    return object.at(key).get<T>();
}

} // namespace

std::string_view SidebarProcess::columnName(Columns column) {
    return processColumnNames[static_cast<size_t>(column)];
}

// The reverse of columnName: the position of the matching name is cast back to the enum, and an
// unknown name gives none.
std::optional<SidebarProcess::Columns> SidebarProcess::column(std::string_view name) {
    return detail::caseForName<Columns>(processColumnNames, name);
}

SidebarProcess SidebarProcess::fromRow(const db::Statement& row) {
    SidebarProcess process;
    process.id = lenientUuid(row, "id");
    std::optional<std::string> configId = row.optionalText("command_config_id");
    // Unlike the row's own id, a bad config id is not replaced: a random one would point at no
    // saved command, so the link is dropped.
    if (configId) process.commandConfigId = platform::Uuid::parse(*configId);
    process.displayName = row.optionalText("display_name").value_or("");
    process.sortOrder = row.int64("sort_order");
    process.isAdHoc = row.optionalInt64("is_adhoc").value_or(0) != 0;
    process.commandText = row.optionalText("command_text");
    process.workingDirectory = row.optionalText("working_directory");
    return process;
}

RowValues SidebarProcess::encodeRow() const {
    RowValues row;
    row.set("id", id);
    row.set("item_type", std::string(sidebarProcessItemType));
    row.set("sort_order", sortOrder);
    // An empty optional is stored as NULL rather than left out. The row thus has the same eight
    // columns for every process, and an update clears a value that was removed.
    row.set("command_config_id", commandConfigId);
    row.set("display_name", displayName);
    row.set("is_adhoc", isAdHoc);
    row.set("command_text", commandText);
    row.set("working_directory", workingDirectory);
    return row;
}

// Empty optionals are left out instead of written as null; fromJson takes both forms as none.
nlohmann::ordered_json SidebarProcess::toJson() const {
    nlohmann::ordered_json object;
    object["id"] = id.toString();
    if (commandConfigId) object["commandConfigId"] = commandConfigId->toString();
    object["displayName"] = displayName;
    object["sortOrder"] = sortOrder;
    object["isAdHoc"] = isAdHoc;
    if (commandText) object["commandText"] = *commandText;
    if (workingDirectory) object["workingDirectory"] = *workingDirectory;
    return object;
}

// A bad id throws here, where fromRow would make up a new one, and so does a commandConfigId that
// is present but not a UUID.
SidebarProcess SidebarProcess::fromJson(const nlohmann::json& object) {
    SidebarProcess process;
    process.id = detail::jsonUuid(object, "id");
    if (object.contains("commandConfigId") && !object.at("commandConfigId").is_null())
        process.commandConfigId = detail::jsonUuid(object, "commandConfigId");
    process.displayName = object.at("displayName").get<std::string>();
    process.sortOrder = object.at("sortOrder").get<int64_t>();
    process.isAdHoc = object.at("isAdHoc").get<bool>();
    process.commandText = optionalMember<std::string>(object, "commandText");
    process.workingDirectory = optionalMember<std::string>(object, "workingDirectory");
    return process;
}

std::string_view SidebarSeparator::columnName(Columns column) {
    return separatorColumnNames[static_cast<size_t>(column)];
}

std::optional<SidebarSeparator::Columns> SidebarSeparator::column(std::string_view name) {
    return detail::caseForName<Columns>(separatorColumnNames, name);
}

SidebarSeparator SidebarSeparator::fromRow(const db::Statement& row) {
    SidebarSeparator separator;
    separator.id = lenientUuid(row, "id");
    // Only NULL becomes "Category"; an empty label is kept as it is.
    separator.label = row.optionalText("separator_label").value_or("Category");
    separator.icon = row.optionalText("separator_icon");
    separator.sortOrder = row.int64("sort_order");
    return separator;
}

RowValues SidebarSeparator::encodeRow() const {
    RowValues row;
    row.set("id", id);
    row.set("item_type", std::string(sidebarSeparatorItemType));
    row.set("sort_order", sortOrder);
    row.set("separator_label", label);
    row.set("separator_icon", icon);
    return row;
}

nlohmann::ordered_json SidebarSeparator::toJson() const {
    nlohmann::ordered_json object;
    object["id"] = id.toString();
    object["label"] = label;
    if (icon) object["icon"] = *icon;
    object["sortOrder"] = sortOrder;
    return object;
}

SidebarSeparator SidebarSeparator::fromJson(const nlohmann::json& object) {
    SidebarSeparator separator;
    separator.id = detail::jsonUuid(object, "id");
    separator.label = object.at("label").get<std::string>();
    separator.icon = optionalMember<std::string>(object, "icon");
    separator.sortOrder = object.at("sortOrder").get<int64_t>();
    return separator;
}

std::string sidebarDragID(bool isProcess, const platform::Uuid& id) {
    return (isProcess ? "process:" : "separator:") + id.toString();
}

// Splits at the first colon after the kind: in "process:<id>" that is position 7, and the id text
// starts at 8. The kind is returned unchecked, so "other:<id>" parses too and the caller must
// compare it with the kinds it knows.
std::optional<std::pair<std::string, platform::Uuid>> parseSidebarDragID(std::string_view text) {
    // Leading colons are skipped, so ":process:<id>" gives the same result as "process:<id>"; a
    // text that is empty or all colons gives none.
    size_t start = text.find_first_not_of(':');
    if (start == std::string_view::npos) return std::nullopt;
    size_t colon = text.find(':', start);
    // Nothing after the colon counts as no id: "process:" has size 8 and its colon at 7, so 7 + 1
    // reaches the end.
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return std::nullopt;
    std::string_view idText = text.substr(colon + 1);
    std::optional<platform::Uuid> id = platform::Uuid::parse(idText);
    if (!id) return std::nullopt;
    return std::make_pair(std::string(text.substr(start, colon - start)), *id);
}

} // namespace runyard

// Mixes in the same four fields that the defaulted equality compares, so equal separators hash
// alike. A field added to the struct can be added here too, but one left out of equality must stay
// out.
size_t
std::hash<runyard::SidebarSeparator>::operator()(const runyard::SidebarSeparator& separator) const noexcept {
    using runyard::detail::hashValue;
    size_t seed = 0;
    hashValue(seed, separator.id);
    hashValue(seed, separator.label);
    hashValue(seed, separator.icon);
    hashValue(seed, separator.sortOrder);
    return seed;
}
