#pragma once
// The column container of the catalogue records: an ordered list of (column, value) pairs that a record
// fills when it is written, and the generic insert and update built from it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shared/db/Connection.h"
#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"

namespace runyard {

// NULL, an integer (booleans are 0 or 1) or a text.
using ColumnValue = std::variant<std::nullptr_t, int64_t, std::string>;

class RowValues {
  public:
    void set(std::string column, ColumnValue value) {
        values_.emplace_back(std::move(column), std::move(value));
    }
    void set(std::string column, const std::string& text) { set(std::move(column), ColumnValue(text)); }
    void set(std::string column, const char* text) { set(std::move(column), ColumnValue(std::string(text))); }
    void set(std::string column, bool value) { set(std::move(column), ColumnValue(int64_t(value ? 1 : 0))); }
    void set(std::string column, int64_t value) { set(std::move(column), ColumnValue(value)); }
    void set(std::string column, const platform::Uuid& id) { set(std::move(column), id.toString()); }
    void set(std::string column, platform::Timestamp time) {
        set(std::move(column), platform::formatStoredDate(time));
    }
    template <class T> void set(std::string column, const std::optional<T>& value) {
        if (value)
            set(std::move(column), *value);
        else
            set(std::move(column), ColumnValue(nullptr));
    }

    const std::vector<std::pair<std::string, ColumnValue>>& values() const { return values_; }
    // The value of a column; none when the column was not set.
    const ColumnValue* find(std::string_view column) const;

  private:
    std::vector<std::pair<std::string, ColumnValue>> values_;
};

// Binds one value at a 1-based position.
void bindColumnValue(db::Statement& statement, int index, const ColumnValue& value);

// INSERT INTO table (every column) VALUES (...). Fails with SQLite's constraint error on a taken key.
void insertRow(db::Connection& connection, std::string_view table, const RowValues& row);

// UPDATE table SET every other column WHERE keyColumn = the row's key value; true when a row changed.
bool updateRow(db::Connection& connection, std::string_view table, const RowValues& row,
               std::string_view keyColumn = "id");

} // namespace runyard

namespace runyard {

// An update that found no row with the record's key (nothing was written).
class RecordNotFoundError : public db::DatabaseError {
  public:
    RecordNotFoundError(std::string table, std::string key);
    const std::string& table() const { return table_; }
    const std::string& key() const { return key_; }

  private:
    std::string table_;
    std::string key_;
};

// The catalogue's own row-decoding failure: SQLITE_ERROR with "Invalid UUID: " and the text read.
db::DatabaseError invalidUuidError(const std::string& text);

} // namespace runyard
