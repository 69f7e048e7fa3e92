#pragma once
// What the installer tabs (CLI Tools, AI Agents) share: the status row with its installed badge, and
// the install-or-remove section, which also runs the installer's operations and reports their
// failures.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace runyard {

class FormSection;
class InstallStatusBadge;

// A row of `section`: `title` at the leading edge, the badge (named `badgeName`) at the trailing one.
InstallStatusBadge* addInstallStatusRow(FormSection* section, const QString& title, const QString& badgeName);

// The texts of an install-or-remove section, and the object names of its parts.
struct InstallActionTexts {
    QString removeButton;
    QString removeButtonName;
    QString pitch; // above the install button
    QString installButton;
    QString installButtonName;
    QString missingFiles; // red line under the install button while the app lacks what it installs
    QString missingFilesName;
};

// While installed, the remove button; otherwise the pitch, the install button (disabled while the
// files to install are missing) and then the red line.
class InstallActions : public QWidget {
    Q_OBJECT
  public:
    explicit InstallActions(const InstallActionTexts& texts, QWidget* parent = nullptr);

    void setState(bool installed, bool filesAvailable);

    // Runs an install or removal. A thrown error becomes installError() and is shown in an
    // "Installation Error" alert, whose "OK" clears it again. True when the operation succeeded.
    bool run(const std::function<void()>& operation);
    const std::optional<QString>& installError() const { return installError_; }

  signals:
    void installClicked();
    void removeClicked();

  private:
    std::optional<QString> installError_;
    QWidget* removeButton_;
    QWidget* installBlock_;
    QWidget* installButton_;
    QLabel* missingFiles_;
};

} // namespace runyard
