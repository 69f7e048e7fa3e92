#pragma once
#include <optional>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"

namespace runyard {

class TerminalAppManager {
  public:
    // The terminals usable now: installed built-in ones in their order, then the settings store's custom
    // terminal when its application is found and its id is not a built-in one's. Computed on every call.
    static std::vector<TerminalChoice> availableTerminals();
    // The same list for a given custom terminal (already filtered as the settings store reads it).
    static std::vector<TerminalChoice> availableTerminals(const std::optional<CustomTerminal>& custom);
};

} // namespace runyard
