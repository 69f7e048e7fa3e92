/*
 * Builds the tab widget of the settings window, with one page per tab, and translates between tab
 * indexes and SettingsTab values. A tab's enum value, its place in allSettingsTabs(), its index in
 * the widget and its slots in pages and icons must all be the same number, because the code
 * converts with plain casts. Adding or moving a tab means changing them together.
 */
#include "Runyard/settings/SettingsView.h"

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/ScreenFit.h"
#include <QTabBar>
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/settings/AIAgentSettingsView.h"
#include "Runyard/settings/AboutSettingsView.h"
#include "Runyard/settings/CLIToolsSettingsView.h"
#include "Runyard/settings/GeneralSettingsView.h"
#include "Runyard/settings/StorageSettingsView.h"

namespace runyard {

SettingsView::SettingsView(AppState& state, QWidget* parent)
    : SettingsView(state, CLIInstallManager::shared(), SkillInstallManager::shared(), parent) {}

SettingsView::SettingsView(AppState& state, CLIInstallManager& cli, SkillInstallManager& skill, QWidget* parent)
    : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    // The design's size, smaller only on a screen without room for it (each tab scrolls).
    setFixedSize(design::fittedToScreen(QSize(480, 520), parent, QSize(360, 320)));
    setDocumentMode(true);
    // Five tabs in 480 points: compact labels, never scroll arrows.
    tabBar()->setFont(design::systemFont(12));
    tabBar()->setUsesScrollButtons(false);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setExpanding(true);
    setIconSize(QSize(13, 13));
    general_ = new GeneralSettingsView(state);
    general_->setObjectName(QStringLiteral("generalTab"));
    auto* storage = new StorageSettingsView(state);
    storage->setObjectName(QStringLiteral("storageTab"));
    auto* cliTools = new CLIToolsSettingsView(cli);
    cliTools->setObjectName(QStringLiteral("cliToolsTab"));
    auto* aiAgents = new AIAgentSettingsView(skill);
    aiAgents->setObjectName(QStringLiteral("aiAgentsTab"));
    auto* about = new AboutSettingsView;
    about->setObjectName(QStringLiteral("aboutTab"));
    // Listed in enum order, since the loop below picks a page by the tab's value: storage is 1 and
    // gets pages[1]. addTab() takes over each page.
    QWidget* pages[] = {general_, storage, cliTools, aiAgents, about};
    // One icon per tab for the whole process: a new icon each time would fill the pixmap cache again.
    static const std::array<QIcon, 5> icons = [] {
        std::array<QIcon, 5> made;
        for (SettingsTab tab : allSettingsTabs())
            made[size_t(tab)] = design::glyphIcon(symbolName(tab), design::Color::secondaryText());
        return made;
    }();
    for (SettingsTab tab : allSettingsTabs()) addTab(pages[int(tab)], icons[size_t(tab)], title(tab));
    setCurrentIndex(0);
    // Connected after the tabs are added and the first one is selected, so building the window
    // emits no selectedTabChanged.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports -1 when it has no current tab, which must not be used as an array
        // index.
        if (index >= 0) emit selectedTabChanged(allSettingsTabs()[size_t(index)]);
    });
}

SettingsTab SettingsView::selectedTab() const {
    int index = currentIndex();
    return index < 0 ? SettingsTab::general : allSettingsTabs()[size_t(index)];
}

void SettingsView::setSelectedTab(SettingsTab tab) {
    // Goes through the same currentChanged path as a click, so listeners are told if the tab
    // really changes; choosing the current tab again emits nothing.
    setCurrentIndex(int(tab));
}

} // namespace runyard
