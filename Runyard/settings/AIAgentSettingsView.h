#pragma once
// The AI Agents tab: whether the Claude Code skill and agent are installed, where, install and remove.
#include <QString>
#include <QWidget>
#include <optional>

namespace runyard {

class FormSection;
class InstallActions;
class InstallStatusBadge;
class SkillInstallManager;

// The documentation page on AI agents, as shown (without scheme).
QString aiAgentsDocumentationText();

class AIAgentSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit AIAgentSettingsView(SkillInstallManager& manager, QWidget* parent = nullptr);

    void install();
    void uninstall();
    // The message of the failed operation whose alert is still open.
    const std::optional<QString>& installError() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    SkillInstallManager& manager_;
    InstallStatusBadge* badge_;
    QWidget* skillRow_;
    QWidget* agentRow_;
    InstallActions* actions_;
};

} // namespace runyard
