#pragma once
#include <stdexcept>
#include <string>

namespace runyard::db {

// A failure reported by SQLite (or by this layer); what() is SQLite's message.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...); SQLITE_ERROR for our own failures.
    int code() const { return code_; }

  private:
    int code_;
};

} // namespace runyard::db
