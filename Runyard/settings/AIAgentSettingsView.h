#pragma once
// The AI Agents tab: whether the Claude Code skill and agent are installed, where, install and remove.
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace runyard {

class FormSection;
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
    const std::optional<QString>& installError() const { return installError_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void run(void (SkillInstallManager::*operation)());

    SkillInstallManager& manager_;
    std::optional<QString> installError_;
    InstallStatusBadge* badge_;
    QWidget* skillRow_;
    QWidget* agentRow_;
    QWidget* removeButton_;
    QWidget* installBlock_;
    QWidget* installButton_;
    QLabel* missingFiles_;
};

} // namespace runyard
