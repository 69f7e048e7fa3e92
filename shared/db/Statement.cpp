/*
 * Wraps one SQLite prepared statement from compilation to finalization and turns SQLite's result
 * codes into DatabaseError. A caller binds parameters, steps, reads columns from the current row,
 * then resets before binding again. Lookups by name go through a column index that is built on
 * first use and kept for the statement's life. Each object solely owns its statement handle and
 * borrows the database handle, which must outlive it.
 */
#include "shared/db/Statement.h"

#include <sqlite3.h>

#include "shared/db/DatabaseError.h"

namespace runyard::db {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied first because later SQLite calls may overwrite it. Cleanup happens
        // here since a constructor that throws never reaches the destructor.
        std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        // The low byte is the primary code: an extended 261 (SQLITE_BUSY_RECOVERY) becomes 5
        // (SQLITE_BUSY).
        throw DatabaseError(rc & 0xFF, message);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), columnNames_(std::move(other.columnNames_)) {
    // Finalizing null does nothing, so the moved-from object can be destroyed without freeing the
    // handle twice.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        columnNames_ = std::move(other.columnNames_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) throw DatabaseError(rc & 0xFF, sqlite3_errmsg(db_));
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}
Statement& Statement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}
Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}
Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // statement steps.
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}
bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(db_);
    // Resetting ends the failed execution, so a cached statement can be bound again; the bindings
    // stay until reset() clears them.
    sqlite3_reset(stmt_);
    throw DatabaseError(rc & 0xFF, message);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

int Statement::columnIndex(std::string_view name) const {
    // With duplicate column names the first one wins, and the comparison is case-sensitive.
    if (columnNames_.empty()) {
        const int count = sqlite3_column_count(stmt_);
        columnNames_.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            columnNames_.emplace_back(sqlite3_column_name(stmt_, i));
    }
    for (size_t i = 0; i < columnNames_.size(); ++i)
        if (columnNames_[i] == name) return static_cast<int>(i);
    throw DatabaseError(SQLITE_ERROR, "no such column: " + std::string(name));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
int64_t Statement::int64At(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::doubleAt(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::textAt(int column) const {
    return std::string(textViewAt(column));
}

std::string_view Statement::textViewAt(int column) const {
    // The text call comes first because it may convert the value, and the byte count must describe
    // the converted form. NULL yields an empty view, so isNull() is needed to tell it from empty
    // text.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string_view();
}

std::optional<std::string> Statement::optionalText(std::string_view column) const {
    int i = columnIndex(column);
    if (isNull(i)) return std::nullopt;
    return textAt(i);
}

std::optional<int64_t> Statement::optionalInt64(std::string_view column) const {
    int i = columnIndex(column);
    if (isNull(i)) return std::nullopt;
    return int64At(i);
}

} // namespace runyard::db
