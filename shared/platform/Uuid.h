#pragma once
// UUIDs: written as upper-case hyphenated text; parsing accepts either case.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runyard::platform {

class Uuid {
  public:
    Uuid() = default;     // the nil UUID
    static Uuid random(); // version 4
    // Accepts only the canonical 8-4-4-4-12 hexadecimal form, in either case.
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const; // upper case
    bool isNil() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

  private:
    std::array<uint8_t, 16> bytes_{};
};

} // namespace runyard::platform

template <> struct std::hash<runyard::platform::Uuid> {
    size_t operator()(const runyard::platform::Uuid& id) const noexcept;
};
