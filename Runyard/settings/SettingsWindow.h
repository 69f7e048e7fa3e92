#pragma once
// The settings window: a top-level, non-modal window around a SettingsView, titled "Settings > " and
// the visible tab's title. Escape and Ctrl+. close it; it deletes itself when closed, and pending
// settings writes are flushed then (and when the app quits), and the pixmaps its drawing cached are
// released.
#include <QWidget>

namespace runyard {

class AppState;
class CLIInstallManager;
class SkillInstallManager;
class SettingsView;

class SettingsWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsWindow(AppState& state, QWidget* parent = nullptr);
    SettingsWindow(AppState& state, CLIInstallManager& cli, SkillInstallManager& skill, QWidget* parent = nullptr);

    SettingsView* view() const { return view_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void updateTitle();

    AppState& state_;
    SettingsView* view_;
};

} // namespace runyard
