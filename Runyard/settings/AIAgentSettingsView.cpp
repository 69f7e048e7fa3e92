#include "Runyard/settings/AIAgentSettingsView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "Runyard/app/services/UiServices.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/settings/InstallStatusBadge.h"
#include "Runyard/settings/SettingsForm.h"

namespace runyard {

QString aiAgentsDocumentationText() {
    return QStringLiteral("See runyard.dev/docs/ai-agents");
}

AIAgentSettingsView::AIAgentSettingsView(SkillInstallManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    form->setObjectName(QStringLiteral("aiAgentsForm"));
    layout->addWidget(form);

    FormSection* status = form->addSection(QStringLiteral("Status"), QStringLiteral("skillStatusSection"));
    badge_ = new InstallStatusBadge(false);
    badge_->setObjectName(QStringLiteral("skillStatusBadge"));
    status->addRow(hbox({plainLabel(QStringLiteral("Claude Code Skill & Agent")), nullptr, badge_}));
    QLabel* skillPath = monospacedValueLabel(manager_.installPath());
    skillPath->setObjectName(QStringLiteral("skillPathLabel"));
    skillRow_ = status->addLabeledRow(QStringLiteral("Skill"), skillPath);
    QLabel* agentPath = monospacedValueLabel(manager_.agentPath());
    agentPath->setObjectName(QStringLiteral("agentPathLabel"));
    agentRow_ = status->addLabeledRow(QStringLiteral("Agent"), agentPath);

    FormSection* actions = form->addSection(QString(), QStringLiteral("skillActionSection"));
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(8);
    auto* remove = new design::DangerButton(QStringLiteral("Remove Skill & Agent"));
    remove->setObjectName(QStringLiteral("removeSkillButton"));
    removeButton_ = remove;
    columnLayout->addWidget(remove, 0, Qt::AlignLeft);
    installBlock_ = new QWidget;
    auto* installColumn = new QVBoxLayout(installBlock_);
    installColumn->setContentsMargins(0, 0, 0, 0);
    installColumn->setSpacing(8);
    QLabel* pitch = plainLabel(QStringLiteral(
        "Install the Runyard skill and operator agent so Claude Code can start, monitor, wait for, and stop "
        "long-running processes via the CLI. They install to your personal ~/.claude/ directory."));
    pitch->setWordWrap(true);
    setTextColor(pitch, design::Color::secondaryText());
    installColumn->addWidget(pitch);
    auto* install = new design::PrimaryButton(QStringLiteral("Install Claude Code Skill & Agent"));
    install->setObjectName(QStringLiteral("installSkillButton"));
    installButton_ = install;
    installColumn->addWidget(install, 0, Qt::AlignLeft);
    missingFiles_ = captionLabel(QStringLiteral("Skill files not found in app bundle. The app may need to be rebuilt."));
    missingFiles_->setObjectName(QStringLiteral("skillMissingLabel"));
    setTextColor(missingFiles_, design::Color::accentRed());
    installColumn->addWidget(missingFiles_);
    columnLayout->addWidget(installBlock_);
    actions->addRow(column);
    connect(install, &QAbstractButton::clicked, this, [this] { this->install(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { uninstall(); });

    FormSection* others = form->addSection(QStringLiteral("Other AI Agents"), QStringLiteral("otherAgentsSection"));
    auto* note = new QWidget;
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(4);
    noteColumn->addWidget(captionLabel(QStringLiteral("Codex and Cursor integrate via instruction files.")));
    QLabel* docs = captionLabel(aiAgentsDocumentationText());
    docs->setObjectName(QStringLiteral("aiAgentsDocsLabel"));
    docs->setFont(design::systemFont(11, QFont::Normal, true));
    docs->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteColumn->addWidget(docs);
    others->addRow(note);
    form->finish();

    connect(&manager_, &SkillInstallManager::isInstalledChanged, this, [this] { refresh(); });
    refresh();
}

void AIAgentSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    manager_.refreshStatus();
    refresh();
}

void AIAgentSettingsView::refresh() {
    const bool installed = manager_.isInstalled();
    const bool available = manager_.isBundleAvailable();
    badge_->setInstalled(installed);
    skillRow_->setVisible(installed);
    agentRow_->setVisible(installed);
    removeButton_->setVisible(installed);
    installBlock_->setVisible(!installed);
    installButton_->setEnabled(available);
    missingFiles_->setVisible(!available);
}

void AIAgentSettingsView::install() {
    run(&SkillInstallManager::install);
}

void AIAgentSettingsView::uninstall() {
    run(&SkillInstallManager::uninstall);
}

void AIAgentSettingsView::run(void (SkillInstallManager::*operation)()) {
    try {
        (manager_.*operation)();
        refresh();
    } catch (const std::exception& error) {
        installError_ = QString::fromUtf8(error.what());
        ui::Alert alert;
        alert.title = QStringLiteral("Installation Error");
        alert.message = installError_->isEmpty() ? QStringLiteral("Unknown error") : *installError_;
        ui::uiServices().dialogs->showAlert(window(), alert, [guard = QPointer<AIAgentSettingsView>(this)](int) {
            if (guard) guard->installError_.reset();
        });
    }
}

} // namespace runyard
