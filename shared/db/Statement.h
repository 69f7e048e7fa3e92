#pragma once
// A prepared statement with positional binds (1-based) and typed reads by column name or index.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace runyard::db {

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positional binds, 1-based. std::nullopt binds NULL.
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    template <class T> Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds every argument in order, starting at index 1.
    template <class... A> Statement& bindAll(const A&... args) {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    // Advances; true when a row is available. Throws DatabaseError on failure.
    bool step();
    // Steps until done (for statements without rows).
    void run();
    // Resets and clears bindings so the statement can be reused.
    void reset();

    int columnCount() const;
    // Index of a result column by name; throws DatabaseError when there is no such column.
    int columnIndex(std::string_view name) const;

    bool isNull(int column) const;
    int64_t int64At(int column) const;
    double doubleAt(int column) const;
    std::string textAt(int column) const;
    // The same text without a copy: valid until the statement steps, resets or reads the column as
    // another type.
    std::string_view textViewAt(int column) const;

    bool isNull(std::string_view column) const { return isNull(columnIndex(column)); }
    int64_t int64(std::string_view column) const { return int64At(columnIndex(column)); }
    bool boolean(std::string_view column) const { return int64(column) != 0; }
    double real(std::string_view column) const { return doubleAt(columnIndex(column)); }
    std::string text(std::string_view column) const { return textAt(columnIndex(column)); }
    std::optional<std::string> optionalText(std::string_view column) const;
    std::optional<int64_t> optionalInt64(std::string_view column) const;

    sqlite3_stmt* handle() const { return stmt_; }

  private:
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    mutable std::vector<std::string> columnNames_; // read on the first lookup by name; few, so searched in order
};

} // namespace runyard::db
