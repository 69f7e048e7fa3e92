/*
 * Holds the order of the settings tabs and maps each tab to its title and glyph name. Finding a
 * tab by title compares against title() itself, so the texts are written in one place only.
 */
#include "Runyard/settings/SettingsTab.h"

namespace runyard {

const std::array<SettingsTab, 5>& allSettingsTabs() {
    // This order must match the enum's: SettingsView uses a tab's enum value as an index and turns
    // indexes back into tabs through this array.
    static const std::array<SettingsTab, 5> tabs = {SettingsTab::general, SettingsTab::storage, SettingsTab::cliTools,
                                                    SettingsTab::aiAgents, SettingsTab::about};
    return tabs;
}

QString title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::storage: return QStringLiteral("Storage");
    case SettingsTab::cliTools: return QStringLiteral("CLI Tools");
    case SettingsTab::aiAgents: return QStringLiteral("AI Agents");
    case SettingsTab::about: return QStringLiteral("About");
    }
    // Reached only for a value outside the enum, since each enumerator returns above.
    return {};
}

std::optional<SettingsTab> settingsTabFromTitle(const QString& text) {
    for (SettingsTab tab : allSettingsTabs())
        if (title(tab) == text) return tab;
    return std::nullopt;
}

QString symbolName(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("gear");
    case SettingsTab::storage: return QStringLiteral("externaldrive");
    case SettingsTab::cliTools: return QStringLiteral("terminal");
    case SettingsTab::aiAgents: return QStringLiteral("sparkles");
    case SettingsTab::about: return QStringLiteral("questionmark.circle");
    }
    return {};
}

} // namespace runyard
