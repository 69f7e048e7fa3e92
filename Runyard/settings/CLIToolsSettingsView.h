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
class InstallActions;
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
    // The message of the failed operation whose alert is still open.
    const std::optional<QString>& installError() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    CLIInstallManager& manager_;
    InstallStatusBadge* badge_;
    QWidget* pathRow_;
    QWidget* pathStateRow_;
    QLabel* pathStateIcon_;
    QLabel* pathStateText_;
    FormSection* setupSection_;
    QLabel* addLineText_;
    QLabel* pathLine_;
    QLabel* sourceText_;
    InstallActions* actions_;
    FormSection* referenceSection_;
};

} // namespace runyard
