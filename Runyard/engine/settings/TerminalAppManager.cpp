/*
 * Passes the custom terminal, read from the shared settings store on each call or handed in by the
 * caller, to availableTerminalChoices.
 */
#include "Runyard/engine/settings/TerminalAppManager.h"

#include "Runyard/engine/settings/SettingsStore.h"

namespace runyard {

std::vector<TerminalChoice> TerminalAppManager::availableTerminals() {
    return availableTerminals(SettingsStore::shared().customTerminal());
}

std::vector<TerminalChoice>
TerminalAppManager::availableTerminals(const std::optional<CustomTerminal>& custom) {
    return availableTerminalChoices(custom);
}

} // namespace runyard
