/*
 * Shows where the catalogue file is and how many entries the state holds, and runs export and
 * restore. The constructor fills the labels once, then change signals from the settings store and
 * the app state refill them. Each button works in two steps: one method asks for a file, and a
 * second takes the chosen path and does the work, so the second can also be called without a
 * dialog. Callbacks hold a QPointer to the page, because the page may be gone by the time an
 * answer arrives.
 */
#include "Runyard/settings/StorageSettingsView.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/CatalogueExport.h"
#include "Runyard/settings/SettingsForm.h"
#include "shared/catalogue/CatalogueDatabase.h"

namespace runyard {

namespace {

// Used by both dialogs; the second filter lets the user reach a file whose name lacks the usual
// ending.
const QStringList sqliteFilters = {QStringLiteral("SQLite database (*.sqlite)"), QStringLiteral("All files (*)")};

QLabel* countLabel(const QString& objectName) {
    QLabel* label = plainLabel(QString());
    label->setObjectName(objectName);
    return label;
}

} // namespace

// MM and dd are padded to two digits, so exported files sort by day when sorted by name. Two
// exports on the same day are proposed the same name.
QString proposedExportName(const QDate& date) {
    return QStringLiteral("runyard-export-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".sqlite");
}

StorageSettingsView::StorageSettingsView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    form->setObjectName(QStringLiteral("storageForm"));
    layout->addWidget(form);

    FormSection* location = form->addSection(QStringLiteral("Database Location"), QStringLiteral("databaseLocationSection"));
    path_ = monospacedValueLabel(QString());
    path_->setObjectName(QStringLiteral("databasePathLabel"));
    // Wrapping lets a long path take more lines instead of demanding its full width on one, and
    // the Expanding policy claims the room beside the title.
    path_->setWordWrap(true);
    path_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    path_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    location->addRow(hbox({plainLabel(QStringLiteral("Path")), path_}, 12));
    // The signal reports only later changes, so the direct call below fills the label the first
    // time. With this as the context object, the connection ends when the page is destroyed.
    connect(&state_.settingsStore(), &SettingsStore::storageLocationChanged, this, [this] { refreshPath(); });
    refreshPath();

    FormSection* management =
        form->addSection(QStringLiteral("Database Management"), QStringLiteral("databaseManagementSection"));
    auto* exportButton = new design::SecondaryButton(QStringLiteral("Export Database..."));
    exportButton->setObjectName(QStringLiteral("exportDatabaseButton"));
    auto* restoreButton = new design::SecondaryButton(QStringLiteral("Restore Database..."));
    restoreButton->setObjectName(QStringLiteral("restoreDatabaseButton"));
    management->addRow(hbox({exportButton, restoreButton, nullptr}));
    connect(exportButton, &QAbstractButton::clicked, this, [this] { exportDatabase(); });
    connect(restoreButton, &QAbstractButton::clicked, this, [this] { restoreDatabase(); });

    FormSection* stats = form->addSection(QStringLiteral("Stats"), QStringLiteral("statsSection"));
    commandCount_ = countLabel(QStringLiteral("commandsSavedCount"));
    historyCount_ = countLabel(QStringLiteral("adHocCommandsCount"));
    stats->addLabeledRow(QStringLiteral("Commands Saved"), commandCount_);
    stats->addLabeledRow(QStringLiteral("Ad-hoc Commands"), historyCount_);
    // Either signal rewrites both labels. The numbers are read from the state's lists each time
    // and not counted here, so they cannot drift.
    connect(&state_, &AppState::savedCommandsChanged, this, [this] { refreshCounts(); });
    connect(&state_, &AppState::adHocHistoryChanged, this, [this] { refreshCounts(); });
    refreshCounts();
    form->finish();
}

// Asks the store for the location on each call instead of keeping a copy. The text is the
// directory joined with the file name; the disk is not consulted.
void StorageSettingsView::refreshPath() {
    const StorageLocation location = state_.settingsStore().storageLocation();
    path_->setText(QString::fromStdString((location.storageDirectory() / catalogueFileName).string()));
}

void StorageSettingsView::refreshCounts() {
    commandCount_->setText(QString::number(state_.savedCommands().size()));
    historyCount_->setText(QString::number(state_.adHocHistory().size()));
}

void StorageSettingsView::exportDatabase() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Export Database");
    choice.suggestedName = proposedExportName(QDate::currentDate());
    choice.nameFilters = sqliteFilters;
    choice.defaultSuffix = QStringLiteral("sqlite");
    // A path without a value means that no file was picked, and nothing happens then.
    ui::uiServices().dialogs->chooseSaveFile(window(), choice, [guard = QPointer<StorageSettingsView>(this)](std::optional<QString> path) {
        if (guard && path) guard->exportTo(path->toStdString());
    });
}

void StorageSettingsView::exportTo(const std::filesystem::path& destination) {
    // The text handed to this callback goes to the catalogue log; unlike restoreFrom(), this
    // method opens no alert itself.
    exportCatalogueReportingErrors(state_, destination, [](const std::string& failure) {
        log::toOutput(log::catalogue(), "Export failed: " + failure);
    });
}

void StorageSettingsView::restoreDatabase() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Restore Database");
    choice.nameFilters = sqliteFilters;
    ui::uiServices().dialogs->chooseExistingFile(window(), choice, [guard = QPointer<StorageSettingsView>(this)](std::optional<QString> path) {
        if (guard && path) guard->restoreFrom(path->toStdString());
    });
}

void StorageSettingsView::restoreFrom(const std::filesystem::path& source) {
    // A failure without a value leaves the page as it is. The labels are not refreshed here: they
    // follow the signals connected in the constructor.
    state_.restoreDatabase(source, [guard = QPointer<StorageSettingsView>(this)](const std::optional<std::string>& failure) {
        if (!guard || !failure) return;
        guard->restoreError_ = QString::fromStdString(*failure);
        ui::Alert alert;
        alert.title = QStringLiteral("Restore Failed");
        // The optional tells failure from success, so a failure with an empty text still raises an
        // alert, with a stand-by message.
        alert.message = guard->restoreError_->isEmpty() ? QStringLiteral("Unknown error") : *guard->restoreError_;
        ui::uiServices().dialogs->showAlert(guard->window(), alert, [](int) {});
    });
}

} // namespace runyard
