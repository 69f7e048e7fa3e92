/*
 * Builds the parts shared by the installer tabs and runs their operations. The buttons only emit
 * signals: the owner handles them by passing the work to run(), and then calls setState() itself,
 * since run() leaves the visible controls as they are. A failure is kept as the current error
 * until the alert that reports it is answered.
 */
#include "Runyard/settings/InstallerControls.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "Runyard/design/Colors.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/InstallStatusBadge.h"
#include "Runyard/settings/SettingsForm.h"

namespace runyard {

InstallStatusBadge* addInstallStatusRow(FormSection* section, const QString& title, const QString& badgeName) {
    auto* badge = new InstallStatusBadge(false);
    badge->setObjectName(badgeName);
    section->addRow(hbox({plainLabel(title), nullptr, badge}));
    return badge;
}

InstallActions::InstallActions(const InstallActionTexts& texts, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* remove = new design::DangerButton(texts.removeButton);
    remove->setObjectName(texts.removeButtonName);
    removeButton_ = remove;
    column->addWidget(remove, 0, Qt::AlignLeft);

    // Created without a parent; adding it to the column below hands it to this widget. Grouping
    // the install parts lets setState() switch them with one call.
    installBlock_ = new QWidget;
    auto* installColumn = new QVBoxLayout(installBlock_);
    installColumn->setContentsMargins(0, 0, 0, 0);
    installColumn->setSpacing(8);
    QLabel* pitch = plainLabel(texts.pitch);
    pitch->setWordWrap(true);
    design::setTextColor(pitch, design::Color::secondaryText());
    installColumn->addWidget(pitch);
    auto* install = new design::PrimaryButton(texts.installButton);
    install->setObjectName(texts.installButtonName);
    installButton_ = install;
    installColumn->addWidget(install, 0, Qt::AlignLeft);
    missingFiles_ = captionLabel(texts.missingFiles);
    missingFiles_->setObjectName(texts.missingFilesName);
    design::setTextColor(missingFiles_, design::Color::redText());
    installColumn->addWidget(missingFiles_);
    column->addWidget(installBlock_);

    connect(install, &QAbstractButton::clicked, this, &InstallActions::installClicked);
    connect(remove, &QAbstractButton::clicked, this, &InstallActions::removeClicked);
}

void InstallActions::setState(bool installed, bool filesAvailable) {
    removeButton_->setVisible(installed);
    installBlock_->setVisible(!installed);
    installButton_->setEnabled(filesAvailable);
    // The line sits inside installBlock_, so while installed it stays out of sight even when files
    // are missing: setState(true, false) shows the remove button alone.
    missingFiles_->setVisible(!filesAvailable);
}

bool InstallActions::run(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const std::exception& error) {
        installError_ = QString::fromUtf8(error.what());
        ui::Alert alert;
        alert.title = QStringLiteral("Installation Error");
        // An empty what() still counts as an error: installError() then holds an empty string,
        // while the alert says "Unknown error".
        alert.message = installError_->isEmpty() ? QStringLiteral("Unknown error") : *installError_;
        // The alert may be answered after this widget is destroyed, so the callback checks a
        // QPointer before touching the error.
        ui::uiServices().dialogs->showAlert(window(), alert, [guard = QPointer<InstallActions>(this)](int) {
            if (guard) guard->installError_.reset();
        });
        return false;
    }
}

} // namespace runyard
