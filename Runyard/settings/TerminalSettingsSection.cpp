/*
 * Adds the shell and terminal rows to a form and keeps them in step with two local copies: the
 * preferred terminal's id and the optional custom terminal. Both are read from the store once, at
 * construction; after that a user's action changes the copy, then the store, then the widgets.
 * Typed arguments take a different path, a deferred write, because they change with each
 * keystroke. No signal of the store is connected here, so a change made elsewhere does not reach
 * these rows by itself.
 */
#include "Runyard/settings/TerminalSettingsSection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/settings/TerminalAppManager.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "Runyard/integrations/TerminalIcon.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/SettingsForm.h"
#include "Runyard/settings/TerminalAppChoice.h"
#include "shared/catalogue/AppSettings.h"

namespace runyard {

namespace {

// refreshCustomRows() picks the footer, so the placeholders are explained only while the argument
// fields are on view.
const QString shortFooter = QStringLiteral("Used for \"Open in\" and \"Run in\" actions in menus.");
const QString longFooter = QStringLiteral(
    "Used for \"Open in\" and \"Run in\" actions in menus. In the arguments, {dir} is the working directory, "
    "{script} is a script that runs the command, and {shell} is your shell. Leave both empty to let Runyard "
    "hand the app the folder or the script, which works for most terminals.");

QLineEdit* argumentField(const QString& placeholder, const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    // Set before the width is measured below, because fontMetrics() follows the field's current
    // font. A placeholder 300 px wide gives a minimum of 320; a short one stays at 240.
    field->setFont(design::systemFont(13, QFont::Normal, true));
    frameField(field);
    // Wide enough for the whole example (the text margins and frame take about 16 px).
    field->setMinimumWidth(std::max(240, field->fontMetrics().horizontalAdvance(placeholder) + 20));
    return field;
}

} // namespace

TerminalSettingsSection::TerminalSettingsSection(SettingsStore& store, SettingsForm& form,
                                                 std::function<void()> deferredWrite, QObject* parent)
    : QObject(parent), store_(store), deferredWrite_(std::move(deferredWrite)),
      preferredTerminalId_(store.preferredTerminalBundleId()), customTerminal_(store.customTerminal()) {
    FormSection* shell = form.addSection(QStringLiteral("Shell"), QStringLiteral("shellSection"));
    QLabel* shellValue = monospacedValueLabel(QString::fromStdString(ShellLauncher::loginShell()));
    shellValue->setObjectName(QStringLiteral("detectedShellLabel"));
    QLabel* shellTitle = plainLabel(QStringLiteral("Detected Shell"));
    shellTitle->setFont(design::systemFont(13, QFont::Normal, true));
    shell->addRow(hbox({shellTitle, nullptr, shellValue}));

    terminalSection_ = form.addSection(QStringLiteral("External Terminal"), QStringLiteral("externalTerminalSection"));
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("terminalPicker"));
    picker_->setIconSize(QSize(16, 16));
    picker_->setMinimumWidth(180);
    terminalSection_->addLabeledRow(QStringLiteral("Default Terminal"), picker_);
    // activated is emitted for a user's choice and not for setCurrentIndex(), so rebuilding the
    // list never saves a selection. The id is copied into a std::string before setPreferred()
    // clears the items it came from.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        setPreferred(picker_->itemData(index).toString().toStdString());
    });

    customIcon_ = new QLabel;
    customIcon_->setFixedSize(16, 16);
    customName_ = plainLabel(QString());
    customName_->setObjectName(QStringLiteral("customTerminalName"));
    auto* change = new design::SecondaryButton(QStringLiteral("Change…"));
    change->setObjectName(QStringLiteral("changeCustomTerminalButton"));
    auto* remove = new design::SecondaryButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("removeCustomTerminalButton"));
    connect(change, &QAbstractButton::clicked, this, [this] { chooseTerminalApp(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { removeCustomTerminal(); });
    customRow_ = terminalSection_->addLabeledRow(QStringLiteral("Custom Terminal"),
                                                 hbox({customIcon_, customName_, change, remove}));

    openArguments_ = argumentField(QStringLiteral("--working-dir {dir}"), QStringLiteral("openArgumentsField"));
    runArguments_ = argumentField(QStringLiteral("--working-dir {dir} -e {script}"), QStringLiteral("runArgumentsField"));
    openRow_ = terminalSection_->addLabeledRow(QStringLiteral("Open arguments"), openArguments_);
    runRow_ = terminalSection_->addLabeledRow(QStringLiteral("Run arguments"), runArguments_);
    // textEdited reports typing but not setText(), so filling the fields from the record is not
    // taken for an edit.
    connect(openArguments_, &QLineEdit::textEdited, this, [this](const QString& text) { editArgument(true, text); });
    connect(runArguments_, &QLineEdit::textEdited, this, [this](const QString& text) { editArgument(false, text); });

    auto* choose = new design::SecondaryButton(QStringLiteral("Choose Other App…"));
    choose->setObjectName(QStringLiteral("chooseTerminalAppButton"));
    // Leads to the same chooser as the Change… button; refreshCustomRows() shows either this row
    // or the custom terminal's row, not both.
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseTerminalApp(); });
    notListedRow_ = terminalSection_->addLabeledRow(QStringLiteral("Not listed?"), choose);

    // These two must come last: they use the picker and every row pointer without a null check.
    rebuildPicker();
    refreshCustomRows();
}

// Refills the list from scratch, since the custom terminal may have been added, replaced or
// removed. Each item carries its terminal's id as data, which is what the activated handler reads
// back.
void TerminalSettingsSection::rebuildPicker() {
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    // An index of -1 means no selection. It has to be applied explicitly at the end, because
    // adding the first item to an empty combo box makes that item current.
    int selected = -1;
    for (const TerminalChoice& choice : TerminalAppManager::availableTerminals(customTerminal_)) {
        const QString id = QString::fromStdString(choice.id());
        picker_->addItem(terminalIcon(choice), QString::fromStdString(choice.displayName()), id);
        if (choice.id() == preferredTerminalId_) selected = picker_->count() - 1;
    }
    // A stored default that matches no entry shows no selection and stays as it is.
    picker_->setCurrentIndex(selected);
}

void TerminalSettingsSection::refreshCustomRows() {
    const bool hasCustom = customTerminal_.has_value();
    customRow_->setVisible(hasCustom);
    openRow_->setVisible(hasCustom);
    runRow_->setVisible(hasCustom);
    notListedRow_->setVisible(!hasCustom);
    terminalSection_->setFooterText(hasCustom ? longFooter : shortFooter);
    // Everything below dereferences customTerminal_. Without one, the hidden fields simply keep
    // their old text until the next custom terminal fills them.
    if (!hasCustom) return;
    customName_->setText(QString::fromStdString(customTerminal_->name));
    QIcon icon = customTerminal_->appURL() ? terminalIcon(TerminalChoice::custom(*customTerminal_)) : QIcon();
    customIcon_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    // A hidden label takes no room in the layout, so a terminal without an icon leaves no gap
    // before its name.
    customIcon_->setVisible(!icon.isNull());
    // setText() still emits textChanged, which the blockers hold back. Equal text is skipped
    // altogether, because setting it would move the cursor to the end and drop the undo history.
    const QSignalBlocker openBlocker(openArguments_);
    const QSignalBlocker runBlocker(runArguments_);
    if (openArguments_->text() != QString::fromStdString(customTerminal_->openArguments))
        openArguments_->setText(QString::fromStdString(customTerminal_->openArguments));
    if (runArguments_->text() != QString::fromStdString(customTerminal_->runArguments))
        runArguments_->setText(QString::fromStdString(customTerminal_->runArguments));
}

// Rebuilds the picker even when the id is unchanged; applyChosenApplication() relies on this to
// show a custom terminal it has just replaced.
void TerminalSettingsSection::setPreferred(const std::string& id) {
    preferredTerminalId_ = id;
    store_.setPreferredTerminalBundleId(id);
    rebuildPicker();
}

void TerminalSettingsSection::editArgument(bool openArguments, const QString& text) {
    if (!customTerminal_) return;
    (openArguments ? customTerminal_->openArguments : customTerminal_->runArguments) = text.toStdString();
    // The whole record goes under one key, so editing one template carries the other along with
    // it.
    store_.setValueDeferred(settings::customTerminalKey, nlohmann::json(customTerminal_->toJson()));
    // The callback may be empty, and calling an empty std::function throws.
    if (deferredWrite_) deferredWrite_();
}

void TerminalSettingsSection::chooseTerminalApp() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Choose a Terminal App");
    choice.acceptLabel = QStringLiteral("Choose");
    choice.directory = QStringLiteral("/usr/share/applications");
    choice.nameFilters = {QStringLiteral("Applications (*.desktop)"), QStringLiteral("All files (*)")};
    // This section is a QObject and not a widget, so the picker supplies the window the dialog
    // belongs to.
    QWidget* window = picker_->window();
    // The captured this is used only after the guard shows that the section still exists; the
    // dialog may answer later than that.
    ui::uiServices().dialogs->chooseExistingFile(window, choice, [guard = QPointer<QObject>(this), this](std::optional<QString> path) {
        if (!guard || !path) return;
        applyChosenApplication(*path);
    });
}

void TerminalSettingsSection::applyChosenApplication(const QString& path) {
    TerminalAppChoice chosen = interpretChosenTerminalApp(path.toStdString(), customTerminal_);
    switch (chosen.kind) {
    case TerminalAppChoice::Kind::none: return;
    case TerminalAppChoice::Kind::builtIn:
        // Only the default changes here. A custom terminal recorded earlier stays stored and
        // listed.
        setPreferred(std::string(bundleIdentifier(chosen.builtIn)));
        return;
    case TerminalAppChoice::Kind::custom:
        // The record is set before it becomes the default, because setPreferred() rebuilds the
        // picker from customTerminal_. In the opposite order the new id would match no entry and
        // the picker would show no selection.
        customTerminal_ = chosen.custom;
        store_.setCustomTerminal(customTerminal_);
        refreshCustomRows();
        setPreferred(customTerminal_->choiceId());
        return;
    }
}

void TerminalSettingsSection::removeCustomTerminal() {
    // Worked out first, because it compares the default with the custom terminal's id, which
    // reset() discards.
    std::string preferred = preferredAfterRemovingCustom(preferredTerminalId_, customTerminal_);
    customTerminal_.reset();
    store_.setCustomTerminal(std::nullopt);
    refreshCustomRows();
    // When the default stays the same, setPreferred() is not called, so the picker is rebuilt
    // directly to drop the removed entry.
    if (preferred != preferredTerminalId_)
        setPreferred(preferred);
    else
        rebuildPicker();
}

} // namespace runyard
