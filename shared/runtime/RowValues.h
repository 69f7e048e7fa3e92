#pragma once
// Date columns of the output store and the registry: bound and read as the stored date text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/db/DatabaseError.h"
#include "shared/db/Statement.h"
#include "shared/platform/Dates.h"

namespace runyard::rows {

inline std::string bindable(platform::Timestamp time) {
    return platform::formatStoredDate(time);
}
inline std::optional<std::string> bindable(const std::optional<platform::Timestamp>& time) {
    if (!time) return std::nullopt;
    return platform::formatStoredDate(*time);
}

// An integer column that must hold an integer: NULL, text or a real fails the read like any
// undecodable row (SQLite would read them as 0).
int64_t integer(const db::Statement& statement, std::string_view column);
// A text column that must not be NULL.
std::string requiredText(const db::Statement& statement, std::string_view column);

// A date column; a NULL or malformed value fails the read like any undecodable row.
platform::Timestamp date(const db::Statement& statement, std::string_view column);
std::optional<platform::Timestamp> optionalDate(const db::Statement& statement, std::string_view column);
platform::Timestamp dateAt(const db::Statement& statement, int index, std::string_view column);
// The same by the column's index (`column` names it in errors): for rows read by the thousand.
std::optional<platform::Timestamp> optionalDateAt(const db::Statement& statement, int index,
                                                  std::string_view column);

} // namespace runyard::rows
