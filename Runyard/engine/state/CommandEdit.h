#pragma once
// An edit of a saved command as the fields it changed, so that saving it leaves what another program
// changed in the other fields of the stored record alone.
#include <cstdint>

#include "shared/catalogue/CommandConfig.h"

namespace runyard {

// The fields of a saved command that the user edits.
enum class CommandField : uint32_t {
    name = 1u << 0,
    command = 1u << 1,
    preCommand = 1u << 2,
    workingDirectory = 1u << 3,
    environmentVariables = 1u << 4,
    autoRestart = 1u << 5,
    restartDelaySeconds = 1u << 6,
    customIconType = 1u << 7,
};

class CommandFields {
  public:
    constexpr CommandFields() = default;
    constexpr CommandFields(CommandField field) : bits_(static_cast<uint32_t>(field)) {}
    static constexpr CommandFields all() { return CommandFields(0xFFu); }

    constexpr bool has(CommandField field) const { return bits_ & static_cast<uint32_t>(field); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr CommandFields operator|(CommandFields other) const { return CommandFields(bits_ | other.bits_); }
    constexpr bool operator==(const CommandFields&) const = default;

  private:
    explicit constexpr CommandFields(uint32_t bits) : bits_(bits) {}
    uint32_t bits_ = 0;
};

// The edited fields in which `before` and `after` differ.
CommandFields changedFields(const CommandConfig& before, const CommandConfig& after);

// `stored` with the fields in `changed` taken from `edited`. Identity, sort order and the creation,
// update and last-run times stay those of `stored`.
CommandConfig applyEdit(const CommandConfig& stored, const CommandConfig& edited, CommandFields changed);

} // namespace runyard
