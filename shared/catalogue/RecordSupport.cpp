/*
 * Turns stored text into ids and timestamps for the record types, throwing when it does not parse.
 * The row readers throw database errors that carry the column or the text; the JSON readers throw
 * std::invalid_argument, and let the JSON library's own exception through when a key is missing or
 * not a string.
 */
#include "shared/catalogue/RecordSupport.h"

#include <sqlite3.h>

#include <stdexcept>

#include "shared/catalogue/RowValues.h"

namespace runyard::detail {

platform::Uuid requiredUuid(const db::Statement& row, std::string_view column) {
    // A NULL id goes through the same parse check as text.
    std::string text = row.isNull(column) ? std::string() : row.text(column);
    std::optional<platform::Uuid> id = platform::Uuid::parse(text);
    if (!id) throw invalidUuidError(text);
    return *id;
}

platform::Timestamp requiredDate(const db::Statement& row, std::string_view column) {
    // Malformed text has already thrown inside optionalDate, so an empty result here means NULL.
    std::optional<platform::Timestamp> date = optionalDate(row, column);
    if (!date) throw db::DatabaseError(SQLITE_ERROR, "Invalid date in column " + std::string(column));
    return *date;
}

std::optional<platform::Timestamp> optionalDate(const db::Statement& row, std::string_view column) {
    // Only NULL counts as absent; empty text is still handed to the parser.
    if (row.isNull(column)) return std::nullopt;
    std::string text = row.text(column);
    std::optional<platform::Timestamp> date = platform::parseStoredDate(text);
    if (!date)
        throw db::DatabaseError(SQLITE_ERROR, "Invalid date in column " + std::string(column) + ": " + text);
    return date;
}

platform::Uuid jsonUuid(const nlohmann::json& object, const char* key) {
    std::string text = object.at(key).get<std::string>();
    std::optional<platform::Uuid> id = platform::Uuid::parse(text);
    if (!id) throw std::invalid_argument("Invalid UUID: " + text);
    return *id;
}

platform::Timestamp jsonDate(const nlohmann::json& object, const char* key) {
    std::string text = object.at(key).get<std::string>();
    std::optional<platform::Timestamp> date = platform::parseStoredDate(text);
    if (!date) throw std::invalid_argument("Invalid date: " + text);
    return *date;
}

} // namespace runyard::detail
