#pragma once
// The settings window's content: five tabs in a fixed 480×520 tab widget, opening on General.
#include <QTabWidget>

#include "Runyard/settings/SettingsTab.h"

namespace runyard {

class AppState;
class CLIInstallManager;
class SkillInstallManager;
class GeneralSettingsView;

class SettingsView : public QTabWidget {
    Q_OBJECT
  public:
    // Over the shared installers.
    explicit SettingsView(AppState& state, QWidget* parent = nullptr);
    SettingsView(AppState& state, CLIInstallManager& cli, SkillInstallManager& skill, QWidget* parent = nullptr);

    SettingsTab selectedTab() const;
    void setSelectedTab(SettingsTab tab);
    GeneralSettingsView* generalView() const { return general_; }

  signals:
    void selectedTabChanged(SettingsTab tab);

  private:
    GeneralSettingsView* general_;
};

} // namespace runyard
