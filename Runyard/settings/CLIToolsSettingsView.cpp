/*
 * Builds the form once and afterwards only shows, hides and refills its parts. The constructor
 * lays out status, PATH advice, install actions and quick reference, and keeps pointers to the
 * widgets that change. refresh() is the one place that turns the manager's state into what is
 * visible; it runs at the end of construction, on each show, on the manager's two change signals
 * and after a successful install or removal. Errors stay with the InstallActions widget, which
 * runs the operations and is asked for the message.
 */
#include "Runyard/settings/CLIToolsSettingsView.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/widgets/RoundedPanel.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/InstallStatusBadge.h"
#include "Runyard/settings/InstallerControls.h"
#include "Runyard/settings/SettingsForm.h"

namespace runyard {

// The constructor turns each pair into a grid row, so the order here is the order on screen. The
// list is built on the first call and lives until the program ends, which keeps the returned
// reference valid.
const std::vector<std::pair<QString, QString>>& cliQuickReference() {
    static const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("runyard list"), QStringLiteral("List all saved commands")},
        {QStringLiteral("runyard run <slug>"), QStringLiteral("Run a saved command (omit slug to pick)")},
        {QStringLiteral("runyard run --command \"…\""), QStringLiteral("Run an ad-hoc command (not saved)")},
        {QStringLiteral("runyard new"), QStringLiteral("Create a new command")},
        {QStringLiteral("runyard edit <slug>"), QStringLiteral("Edit a command")},
        {QStringLiteral("runyard details <slug>"), QStringLiteral("Show full config and status")},
        {QStringLiteral("runyard status [<slug>]"), QStringLiteral("Show running status (all if no slug)")},
        {QStringLiteral("runyard stop <slug>"), QStringLiteral("Stop a running command")},
        {QStringLiteral("runyard stop --all"), QStringLiteral("Stop all running commands")},
        {QStringLiteral("runyard open"), QStringLiteral("Open the GUI app")},
        {QStringLiteral("runyard --help"), QStringLiteral("Show full help")},
    };
    return rows;
}

QString cliQuickReferenceNote() {
    return QStringLiteral("status, stop, and details accept --json. run accepts --dir and --name; stop accepts --force.");
}

// Goes into the link's href below and comes back through linkActivated, so the address is written
// only once.
QString cliDocumentationUrl() {
    return QStringLiteral("https://runyard.dev/docs/cli");
}

// Keeps a reference to the manager, which must outlive the view. Each widget that refresh()
// touches has to exist before the call at the end, as refresh() uses the pointers without null
// checks.
CLIToolsSettingsView::CLIToolsSettingsView(CLIInstallManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    form->setObjectName(QStringLiteral("cliToolsForm"));
    layout->addWidget(form);

    // 1. Status.
    FormSection* status = form->addSection(QStringLiteral("Status"), QStringLiteral("cliStatusSection"));
    badge_ = addInstallStatusRow(status, QStringLiteral("CLI Tools"), QStringLiteral("cliStatusBadge"));
    // The path is read once here; refresh() changes only whether the row shows, not its text.
    QLabel* installPath = monospacedValueLabel(manager_.installPath());
    installPath->setObjectName(QStringLiteral("cliInstallPathLabel"));
    // The row is kept rather than the value label, so that hiding it takes the caption "Path" away
    // too.
    pathRow_ = status->addLabeledRow(QStringLiteral("Path"), installPath);
    // Icon and text stay empty until refresh() picks them. The fixed 14 by 14 matches the glyph
    // size drawn there.
    pathStateIcon_ = new QLabel;
    pathStateIcon_->setFixedSize(14, 14);
    pathStateText_ = plainLabel(QString());
    pathStateText_->setObjectName(QStringLiteral("cliPathStateLabel"));
    pathStateRow_ = status->addLabeledRow(QStringLiteral("PATH"), hbox({pathStateIcon_, pathStateText_}, 4));

    // 2. PATH advice.
    setupSection_ = form->addSection(QStringLiteral("PATH Setup Required"), QStringLiteral("pathSetupSection"));
    auto* advice = new QWidget;
    auto* adviceColumn = new QVBoxLayout(advice);
    adviceColumn->setContentsMargins(0, 0, 0, 0);
    adviceColumn->setSpacing(8);
    // Starts empty because the sentence names the shell's config file, which refresh() asks for
    // each time.
    addLineText_ = captionLabel(QString());
    addLineText_->setObjectName(QStringLiteral("pathAdviceLabel"));
    adviceColumn->addWidget(addLineText_);
    // The PATH line on the terminal background, clipped to radius 4.
    auto* block = new design::RoundedPanel(4, design::Color::terminalBackground());
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(8, 8, 8, 8);
    pathLine_ = monospacedValueLabel(QString());
    pathLine_->setObjectName(QStringLiteral("pathLineLabel"));
    design::setTextColor(pathLine_, design::Color::terminalText());
    // Lets a long PATH line break inside the panel instead of widening the whole tab.
    pathLine_->setWordWrap(true);
    blockRow->addWidget(pathLine_, 1);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyPathLineButton"));
    copy->setAutoRaise(true);
    // A function-local static is built on first use, when the application object already exists;
    // pixmaps cannot be made before that. Later instances of the tab share the icon.
    static const QIcon copyIcon = design::glyphIcon(QStringLiteral("doc.on.doc"), design::Color::secondaryText());
    copy->setIcon(copyIcon);
    copy->setToolTip(QStringLiteral("Copy to clipboard"));
    blockRow->addWidget(copy, 0, Qt::AlignVCenter);
    adviceColumn->addWidget(block);
    sourceText_ = captionLabel(QString());
    sourceText_->setObjectName(QStringLiteral("sourceAdviceLabel"));
    adviceColumn->addWidget(sourceText_);
    setupSection_->addRow(advice);
    // Asks for the line again at the click, from the same function that fills the label, instead
    // of reading the label's text back.
    connect(copy, &QToolButton::clicked, this, [] { ui::uiServices().clipboard->setText(CLIInstallManager::pathLine()); });

    // 3. Install or remove.
    FormSection* actions = form->addSection(QString(), QStringLiteral("cliActionSection"));
    actions_ = new InstallActions({
        .removeButton = QStringLiteral("Remove CLI Tools"),
        .removeButtonName = QStringLiteral("removeCliButton"),
        .pitch = QStringLiteral("Run saved commands directly from your terminal with the Runyard CLI."),
        .installButton = QStringLiteral("Install CLI Tools"),
        .installButtonName = QStringLiteral("installCliButton"),
        .missingFiles = QStringLiteral("CLI binary not found in app bundle. The app may need to be rebuilt."),
        .missingFilesName = QStringLiteral("cliMissingLabel"),
    });
    actions->addRow(actions_);
    // The buttons go through the public install() and uninstall(), so a click and a direct call
    // take the same path, error handling and refresh included.
    connect(actions_, &InstallActions::installClicked, this, [this] { install(); });
    connect(actions_, &InstallActions::removeClicked, this, [this] { uninstall(); });

    // 4. Quick reference.
    referenceSection_ = form->addSection(QStringLiteral("Quick Reference"), QStringLiteral("quickReferenceSection"));
    auto* reference = new QWidget;
    auto* referenceColumn = new QVBoxLayout(reference);
    referenceColumn->setContentsMargins(0, 0, 0, 0);
    referenceColumn->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Command and description share a grid row, so a description that wraps to two lines pushes
    // the next command down with it.
    for (const auto& [command, description] : cliQuickReference()) {
        QLabel* commandLabel = plainLabel(command);
        commandLabel->setFont(design::systemFont(12, QFont::Normal, true));
        QLabel* descriptionLabel = plainLabel(description);
        descriptionLabel->setWordWrap(true);
        descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        design::setTextColor(descriptionLabel, design::Color::secondaryText());
        grid->addWidget(commandLabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        // No alignment flag: the cell gives the wrapping label its width and the height for it.
        grid->addWidget(descriptionLabel, row, 1);
        ++row;
    }
    // Spare width goes to the descriptions; the command column stays as wide as its longest entry.
    grid->setColumnStretch(1, 1);
    referenceColumn->addLayout(grid);
    QLabel* note = captionLabel(cliQuickReferenceNote());
    note->setObjectName(QStringLiteral("quickReferenceNote"));
    referenceColumn->addWidget(note);
    auto* docs = new QLabel;
    docs->setObjectName(QStringLiteral("cliDocsLink"));
    docs->setText(QStringLiteral("<a href=\"%1\">View full CLI docs →</a>").arg(cliDocumentationUrl()));
    docs->setTextFormat(Qt::RichText);
    docs->setFont(design::systemFont(11));
    docs->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With external links opened by Qt itself, linkActivated would not be emitted and the launcher
    // service below would be bypassed.
    docs->setOpenExternalLinks(false);
    connect(docs, &QLabel::linkActivated, this, [](const QString& link) { ui::uiServices().launcher->openUrl(QUrl(link)); });
    referenceColumn->addWidget(docs);
    referenceSection_->addRow(reference);
    form->finish();

    // Either signal redraws everything, since the advice section depends on both values together.
    connect(&manager_, &CLIInstallManager::isInstalledChanged, this, [this] { refresh(); });
    connect(&manager_, &CLIInstallManager::isPathConfiguredChanged, this, [this] { refresh(); });
    // The first fill: until here the labels are empty and no row has been hidden.
    refresh();
}

// Shows what the manager knows now, then lets the background check correct it: a changed answer
// comes in through the two signals connected in the constructor. Waiting for the answer here would
// freeze the window while the shell starts.
void CLIToolsSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The login shell may take seconds to start: its answer arrives later and updates the tab.
    manager_.refreshStatusInBackground();
    refresh();
}

// Can be called at any time and as often as needed, since it sets each part from the manager's
// current state and keeps nothing between calls. Not installed leaves only the badge and the
// actions; installed adds the path, the PATH state and the quick reference; installed but not on
// the PATH adds the setup advice as well.
void CLIToolsSettingsView::refresh() {
    const bool installed = manager_.isInstalled();
    const bool configured = manager_.isPathConfigured();
    const bool toolAvailable = manager_.isToolExecutableAvailable();
    badge_->setInstalled(installed);
    pathRow_->setVisible(installed);
    pathStateRow_->setVisible(installed);
    // Colour, glyph and text follow the same flag, so they cannot disagree: green check mark when
    // configured, yellow triangle when not.
    const QColor stateColor = configured ? design::Color::systemGreen() : design::Color::systemYellow();
    pathStateIcon_->setPixmap(design::glyphPixmap(
        configured ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), 14,
        stateColor, devicePixelRatioF()));
    pathStateText_->setText(configured ? QStringLiteral("~/.local/bin is in PATH") : QStringLiteral("~/.local/bin is not in PATH"));

    // Read once per refresh and used in both sentences, so the file to edit and the file to source
    // are the same.
    const QString configFile = CLIInstallManager::shellConfigFile();
    // Advice about the PATH has no use before there is a tool to find, so a missing PATH entry
    // alone does not bring this section up.
    setupSection_->setVisible(installed && !configured);
    addLineText_->setText(QStringLiteral("Add this line to your ") + configFile + QStringLiteral(":"));
    pathLine_->setText(CLIInstallManager::pathLine());
    sourceText_->setText(QStringLiteral("Then restart your terminal or run: source ") + configFile);

    // Passes both flags, as the actions also have a text for the case where the tool's binary is
    // missing from the bundle.
    actions_->setState(installed, toolAvailable);
    referenceSection_->setVisible(installed);
}

// The operation is handed to run() as a callback, and its result decides whether the tab is
// redrawn. After a failure the rows stay as they were and the message can be read through
// installError().
void CLIToolsSettingsView::install() {
    if (actions_->run([this] { manager_.install(); })) refresh();
}

void CLIToolsSettingsView::uninstall() {
    if (actions_->run([this] { manager_.uninstall(); })) refresh();
}

// Returns a reference into the actions widget, so copy the value if it must outlast this view.
const std::optional<QString>& CLIToolsSettingsView::installError() const {
    return actions_->installError();
}

} // namespace runyard
