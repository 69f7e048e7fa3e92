#pragma once
// The CLI Tools tab: whether the tool is linked as ~/.local/bin/runyard and that folder is on the
// PATH, install and remove, PATH advice for the user's shell, and a quick reference of the commands.
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace runyard {

class CLIInstallManager;
class FormSection;
class InstallStatusBadge;

// The quick reference rows: command and description.
const std::vector<std::pair<QString, QString>>& cliQuickReference();
// The line under the quick reference.
QString cliQuickReferenceNote();
// Where "View full CLI docs →" leads.
QString cliDocumentationUrl();

class CLIToolsSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit CLIToolsSettingsView(CLIInstallManager& manager, QWidget* parent = nullptr);

    void install();
    void uninstall();
    const std::optional<QString>& installError() const { return installError_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void run(void (CLIInstallManager::*operation)());

    CLIInstallManager& manager_;
    std::optional<QString> installError_;
    InstallStatusBadge* badge_;
    QWidget* pathRow_;
    QWidget* pathStateRow_;
    QLabel* pathStateIcon_;
    QLabel* pathStateText_;
    FormSection* setupSection_;
    QLabel* addLineText_;
    QLabel* pathLine_;
    QLabel* sourceText_;
    QWidget* removeButton_;
    QWidget* installBlock_;
    QWidget* installButton_;
    QLabel* missingTool_;
    FormSection* referenceSection_;
};

} // namespace runyard
