#pragma once
// Helpers the catalogue records share for reading rows and hashing.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/db/Statement.h"
#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"

namespace runyard::detail {

// A UUID column of a record that fails on a bad id: throws "Invalid UUID: <text>".
platform::Uuid requiredUuid(const db::Statement& row, std::string_view column);
// A stored date; throws a database error naming the column when the text is not a date.
platform::Timestamp requiredDate(const db::Statement& row, std::string_view column);
std::optional<platform::Timestamp> optionalDate(const db::Statement& row, std::string_view column);

// Keyed coding form: a UUID or stored-date string member; throws nlohmann's error when missing or not a
// string, std::invalid_argument when the text is not a UUID or a date.
platform::Uuid jsonUuid(const nlohmann::json& object, const char* key);
platform::Timestamp jsonDate(const nlohmann::json& object, const char* key);

inline void hashCombine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
template <class T> void hashValue(size_t& seed, const T& value) {
    hashCombine(seed, std::hash<T>()(value));
}
inline void hashValue(size_t& seed, platform::Timestamp time) {
    hashCombine(seed, std::hash<int64_t>()(time.time_since_epoch().count()));
}
template <class T> void hashValue(size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value());
    if (value) hashValue(seed, *value);
}

// The text of a name lookup: the index of `name` in `names`, or none.
template <class E, size_t N>
std::optional<E> caseForName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace runyard::detail
