/*
 * Turns a record's list of column values into SQL and runs it. The order of that list fixes both
 * the column text and the bind positions, so insert and update walk it once to build the statement
 * and again to bind it. Only values are bound; table and column names go into the SQL as they
 * stand, so they must come from code.
 */
#include "shared/catalogue/RowValues.h"

#include <sqlite3.h>

namespace runyard {

// A linear search: the first match wins if a column was set twice. The pointer leads into the
// row's own list, so it must not outlive the row or a later set().
const ColumnValue* RowValues::find(std::string_view column) const {
    for (const auto& [name, value] : values_)
        if (name == column) return &value;
    return nullptr;
}

void bindColumnValue(db::Statement& statement, int index, const ColumnValue& value) {
    std::visit([&](const auto& v) { statement.bind(index, v); }, value);
}

void insertRow(db::Connection& connection, std::string_view table, const RowValues& row) {
    std::string columns;
    std::string placeholders;
    for (const auto& [name, value] : row.values()) {
        if (!columns.empty()) {
            columns += ", ";
            placeholders += ", ";
        }
        columns += name;
        placeholders += "?";
    }
    std::string sql =
        "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + placeholders + ")";
    // Rows with the same columns in the same order give the same text and so share one prepared
    // statement.
    db::Statement& statement = connection.cached(sql);
    int index = 1;
    for (const auto& [name, value] : row.values())
        bindColumnValue(statement, index++, value);
    statement.run();
    statement.reset();
}

bool updateRow(db::Connection& connection, std::string_view table, const RowValues& row,
               std::string_view keyColumn) {
    const ColumnValue* key = row.find(keyColumn);
    if (!key) throw db::DatabaseError(SQLITE_ERROR, "No value for key column " + std::string(keyColumn));
    std::string assignments;
    for (const auto& [name, value] : row.values()) {
        if (name == keyColumn) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += name + " = ?";
    }
    std::string sql =
        "UPDATE " + std::string(table) + " SET " + assignments + " WHERE " + std::string(keyColumn) + " = ?";
    db::Statement& statement = connection.cached(sql);
    int index = 1;
    for (const auto& [name, value] : row.values())
        if (name != keyColumn) bindColumnValue(statement, index++, value);
    // The loop leaves index one past the last assignment: for id, a and b, a binds at 1, b at 2
    // and the key at 3.
    bindColumnValue(statement, index, *key);
    statement.run();
    statement.reset();
    return connection.changes() > 0;
}

RecordNotFoundError::RecordNotFoundError(std::string table, std::string key)
    : db::DatabaseError(SQLITE_NOTFOUND, "Key not found in table " + table + ": " + key),
      table_(std::move(table)), key_(std::move(key)) {}

db::DatabaseError invalidUuidError(const std::string& text) {
    return db::DatabaseError(SQLITE_ERROR, "Invalid UUID: " + text);
}

} // namespace runyard
