#pragma once
// The settings window's tabs, in their order; a tab's raw value is its title.
#include <QString>
#include <array>
#include <optional>

namespace runyard {

enum class SettingsTab { general, storage, cliTools, aiAgents, about };

const std::array<SettingsTab, 5>& allSettingsTabs();
// "General", "Storage", "CLI Tools", "AI Agents", "About".
QString title(SettingsTab tab);
// The tab with exactly this title (case-sensitive); none for any other text.
std::optional<SettingsTab> settingsTabFromTitle(const QString& title);
// The glyph of the tab's label.
QString symbolName(SettingsTab tab);

} // namespace runyard
