/*
 * Turns columns of the current row into checked values, so that a damaged row raises DatabaseError
 * with SQLITE_MISMATCH instead of passing as a plausible default. The date readers that take a
 * column name look up its index and go on to the index form, and they all end in optionalDateAt,
 * which does the parsing. Error texts name the column and, for a bad value, quote it.
 */
#include "shared/runtime/RowValues.h"

#include <sqlite3.h>

namespace runyard::rows {

int64_t integer(const db::Statement& statement, std::string_view column) {
    const int index = statement.columnIndex(column);
    // The type is taken before any text is read, because SQLite leaves the reported type undefined
    // once a read has converted the value.
    const int type = sqlite3_column_type(statement.handle(), index);
    if (type == SQLITE_INTEGER) return statement.int64At(index);
    if (type == SQLITE_NULL)
        throw db::DatabaseError(SQLITE_MISMATCH, "Missing value in column " + std::string(column));
    throw db::DatabaseError(SQLITE_MISMATCH,
                            "Invalid value \"" + statement.textAt(index) + "\" in column " + std::string(column));
}

std::string requiredText(const db::Statement& statement, std::string_view column) {
    const int index = statement.columnIndex(column);
    if (statement.isNull(index))
        throw db::DatabaseError(SQLITE_MISMATCH, "Missing value in column " + std::string(column));
    return statement.textAt(index);
}

platform::Timestamp date(const db::Statement& statement, std::string_view column) {
    return dateAt(statement, statement.columnIndex(column), column);
}

platform::Timestamp dateAt(const db::Statement& statement, int index, std::string_view column) {
    auto value = optionalDateAt(statement, index, column);
    if (!value) throw db::DatabaseError(SQLITE_MISMATCH, "Missing date in column " + std::string(column));
    return *value;
}

std::optional<platform::Timestamp> optionalDate(const db::Statement& statement, std::string_view column) {
    return optionalDateAt(statement, statement.columnIndex(column), column);
}

// NULL is an answer here and gives nullopt, while text that does not parse still throws. dateAt
// adds the rule that NULL is an error too.
std::optional<platform::Timestamp> optionalDateAt(const db::Statement& statement, int index,
                                                  std::string_view column) {
    if (statement.isNull(index)) return std::nullopt;
    const std::string_view text = statement.textViewAt(index);
    auto value = platform::parseStoredDate(text);
    if (!value)
        throw db::DatabaseError(SQLITE_MISMATCH,
                                "Invalid date \"" + std::string(text) + "\" in column " + std::string(column));
    return value;
}

} // namespace runyard::rows
