#include "Runyard/engine/settings/TerminalAppManager.h"

#include <algorithm>

#include "Runyard/engine/settings/SettingsStore.h"

namespace runyard {

std::vector<TerminalChoice> TerminalAppManager::availableTerminals() {
    return availableTerminals(SettingsStore::shared().customTerminal());
}

std::vector<TerminalChoice>
TerminalAppManager::availableTerminals(const std::optional<CustomTerminal>& custom) {
    std::vector<TerminalChoice> choices;
    for (SupportedTerminal terminal : allSupportedTerminals())
        if (isInstalled(terminal)) choices.push_back(TerminalChoice::builtIn(terminal));
    if (!custom || !custom->appURL()) return choices;
    std::string id = custom->choiceId();
    bool taken =
        std::any_of(choices.begin(), choices.end(), [&](const TerminalChoice& c) { return c.id() == id; });
    if (!taken) choices.push_back(TerminalChoice::custom(*custom));
    return choices;
}

} // namespace runyard
