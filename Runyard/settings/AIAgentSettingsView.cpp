/*
 * Builds a settings page that shows whether the skill and agent are installed and offers to
 * install or remove them. The manager holds the state; refresh() copies it into the badge, the
 * path rows and the action controls. That happens at the end of construction, when the manager
 * reports a change, when the page is shown and after a successful action. The manager is kept by
 * reference and must outlive the page.
 */
#include "Runyard/settings/AIAgentSettingsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Runyard/design/Fonts.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/settings/InstallStatusBadge.h"
#include "Runyard/settings/InstallerControls.h"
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
    badge_ = addInstallStatusRow(status, QStringLiteral("Claude Code Skill & Agent"), QStringLiteral("skillStatusBadge"));
    // The paths are read once, here; later refreshes just show or hide their rows.
    QLabel* skillPath = monospacedValueLabel(manager_.installPath());
    skillPath->setObjectName(QStringLiteral("skillPathLabel"));
    skillRow_ = status->addLabeledRow(QStringLiteral("Skill"), skillPath);
    QLabel* agentPath = monospacedValueLabel(manager_.agentPath());
    agentPath->setObjectName(QStringLiteral("agentPathLabel"));
    agentRow_ = status->addLabeledRow(QStringLiteral("Agent"), agentPath);

    FormSection* actions = form->addSection(QString(), QStringLiteral("skillActionSection"));
    // Designated initialisers must keep the order in which the struct declares its members.
    actions_ = new InstallActions({
        .removeButton = QStringLiteral("Remove Skill & Agent"),
        .removeButtonName = QStringLiteral("removeSkillButton"),
        .pitch = QStringLiteral("Install the Runyard skill and operator agent so Claude Code can start, monitor, wait "
                                "for, and stop long-running processes via the CLI. They install to your personal "
                                "~/.claude/ directory."),
        .installButton = QStringLiteral("Install Claude Code Skill & Agent"),
        .installButtonName = QStringLiteral("installSkillButton"),
        .missingFiles = QStringLiteral("Skill files not found in app bundle. The app may need to be rebuilt."),
        .missingFilesName = QStringLiteral("skillMissingLabel"),
    });
    actions->addRow(actions_);
    connect(actions_, &InstallActions::installClicked, this, [this] { install(); });
    connect(actions_, &InstallActions::removeClicked, this, [this] { uninstall(); });

    FormSection* others = form->addSection(QStringLiteral("Other AI Agents"), QStringLiteral("otherAgentsSection"));
    auto* note = new QWidget;
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(4);
    noteColumn->addWidget(captionLabel(QStringLiteral("Codex and Cursor integrate via instruction files.")));
    QLabel* docs = captionLabel(aiAgentsDocumentationText());
    docs->setObjectName(QStringLiteral("aiAgentsDocsLabel"));
    docs->setFont(design::systemFont(11, QFont::Normal, true));
    // Lets the user select the text with the mouse and copy it.
    docs->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteColumn->addWidget(docs);
    others->addRow(note);
    form->finish();

    // With `this` as context the connection ends with the page, so a manager that lives on does
    // not call into a deleted view.
    connect(&manager_, &SkillInstallManager::isInstalledChanged, this, [this] { refresh(); });
    // Sets the rows and buttons before the page is first shown, without waiting for a signal.
    refresh();
}

// Rechecks the status on show, as it may have changed while the page was hidden. The direct
// refresh() does not depend on isInstalledChanged being emitted, and it also picks up the bundle's
// availability.
void AIAgentSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    manager_.refreshStatus();
    refresh();
}

// The error is kept by actions_, so the reference is good for as long as that widget exists.
const std::optional<QString>& AIAgentSettingsView::installError() const {
    return actions_->installError();
}

// Reads the state afresh and sets it outright, so running twice for one change, once from the
// signal and once after an action, does no harm.
void AIAgentSettingsView::refresh() {
    const bool installed = manager_.isInstalled();
    badge_->setInstalled(installed);
    skillRow_->setVisible(installed);
    agentRow_->setVisible(installed);
    actions_->setState(installed, manager_.isBundleAvailable());
}

void AIAgentSettingsView::install() {
    // The work is passed in as a callable for actions_ to run. When run() returns false, this
    // refresh is skipped; installError() gives access to the error actions_ holds.
    if (actions_->run([this] { manager_.install(); })) refresh();
}

void AIAgentSettingsView::uninstall() {
    // Takes the same route as install(), so both actions share one place for their error.
    if (actions_->run([this] { manager_.uninstall(); })) refresh();
}

} // namespace runyard
