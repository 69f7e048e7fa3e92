#include "shared/runtime/RowValues.h"

#include <sqlite3.h>

namespace runyard::rows {

platform::Timestamp date(const db::Statement& statement, std::string_view column) {
    auto value = optionalDate(statement, column);
    if (!value) throw db::DatabaseError(SQLITE_MISMATCH, "Missing date in column " + std::string(column));
    return *value;
}

std::optional<platform::Timestamp> optionalDate(const db::Statement& statement, std::string_view column) {
    auto text = statement.optionalText(column);
    if (!text) return std::nullopt;
    auto value = platform::parseStoredDate(*text);
    if (!value)
        throw db::DatabaseError(SQLITE_MISMATCH,
                                "Invalid date \"" + *text + "\" in column " + std::string(column));
    return value;
}

} // namespace runyard::rows
