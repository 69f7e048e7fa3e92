/*
 * Shows alerts and file choosers without blocking: each call builds a dialog, connects its result
 * to a callback, opens it and returns at once, so the answer arrives later from the event loop.
 * The three choosers share one helper and differ only in accept mode and file mode. Dialogs delete
 * themselves on close, so the callbacks own copies of what they need. An alert answers with the
 * index of a button, a chooser with a path, or nullopt when dismissed.
 */
#include "Runyard/app/services/DialogService.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

namespace runyard::ui {

namespace {

QMessageBox::Icon iconOf(Alert::Style style) {
    switch (style) {
    case Alert::Style::Informational: return QMessageBox::Information;
    case Alert::Style::Critical: return QMessageBox::Critical;
    case Alert::Style::Warning: break;
    }
    return QMessageBox::Warning;
}

// Roles drive where QMessageBox places a button and how it treats Escape, so the order on screen
// can differ from the order in the alert.
QMessageBox::ButtonRole roleOf(AlertButton::Role role) {
    switch (role) {
    case AlertButton::Role::Cancel: return QMessageBox::RejectRole;
    case AlertButton::Role::Destructive: return QMessageBox::DestructiveRole;
    case AlertButton::Role::Default: break;
    }
    return QMessageBox::AcceptRole;
}

void openFileDialog(QWidget* parent, const FileChoice& choice, QFileDialog::AcceptMode mode,
                    QFileDialog::FileMode fileMode, std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(parent, choice.title,
                                   choice.directory.isEmpty() ? QDir::homePath() : choice.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Window modality blocks only the parent's window; without a parent there is nothing to block,
    // so the dialog holds up the whole application instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    if (fileMode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!choice.nameFilters.isEmpty()) dialog->setNameFilters(choice.nameFilters);
    // Adds to the filter already set, since replacing it would lose the flags that let files and
    // directories appear.
    if (choice.showHiddenFiles) dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (!choice.acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, choice.acceptLabel);
    if (!choice.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(choice.defaultSuffix);
    if (!choice.suggestedName.isEmpty()) dialog->selectFile(choice.suggestedName);
    // Makes sure `done` runs once per dialog. On acceptance QFileDialog emits fileSelected before
    // finished, so the first handler sets the flag and the second stays silent; on cancel only
    // finished arrives and reports nullopt. The flag is shared because each lambda holds its own
    // copy of the pointer.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
        *answered = true;
        done(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (!*answered) done(std::nullopt);
    });
    dialog->open();
}

} // namespace

void WidgetDialogService::showAlert(QWidget* parent, const Alert& alert, std::function<void(int)> done) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (alert.staysOnTop) box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setIcon(iconOf(alert.style));
    // Plain text keeps a title containing angle brackets from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    // The box's text format does not reach its informative text: names in the message stay plain.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    std::vector<AlertButton> buttons = alert.buttons;
    // Guarantees at least one button, which the later calls to made.front() rely on.
    if (buttons.empty()) buttons.push_back({"OK", AlertButton::Role::Default});
    // Kept in the order of alert.buttons, so a position here is the index the caller gets back.
    std::vector<QAbstractButton*> made;
    int cancelIndex = -1;
    for (size_t i = 0; i < buttons.size(); ++i) {
        made.push_back(box->addButton(buttons[i].title, roleOf(buttons[i].role)));
        // With several Cancel buttons the last one wins.
        if (buttons[i].role == AlertButton::Role::Cancel) cancelIndex = int(i);
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(made.front()));
    if (!alert.firstButtonShortcut.isEmpty()) {
        auto* shortcut = new QShortcut(alert.firstButtonShortcut, box);
        QAbstractButton* first = made.front();
        // The shortcut clicks the button itself, so it takes the same route to the result as a
        // mouse click.
        QObject::connect(shortcut, &QShortcut::activated, first, &QAbstractButton::click);
    }
    if (cancelIndex >= 0) box->setEscapeButton(made[size_t(cancelIndex)]);
    QObject::connect(box, &QMessageBox::finished, box, [box, made, cancelIndex, done](int) {
        auto* clicked = box->clickedButton();
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == clicked) return done(int(i));
        // Reached when the box closes without one of these buttons recorded as clicked: with
        // Cancel at index 1 the answer is 1, and with no Cancel button it is 0.
        done(cancelIndex >= 0 ? cancelIndex : 0);
    });
    box->open();
}

void WidgetDialogService::chooseExistingFile(QWidget* parent, const FileChoice& choice,
                                             std::function<void(std::optional<QString>)> done) {
    openFileDialog(parent, choice, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, std::move(done));
}

void WidgetDialogService::chooseSaveFile(QWidget* parent, const FileChoice& choice,
                                         std::function<void(std::optional<QString>)> done) {
    openFileDialog(parent, choice, QFileDialog::AcceptSave, QFileDialog::AnyFile, std::move(done));
}

void WidgetDialogService::chooseDirectory(QWidget* parent, const FileChoice& choice,
                                          std::function<void(std::optional<QString>)> done) {
    openFileDialog(parent, choice, QFileDialog::AcceptOpen, QFileDialog::Directory, std::move(done));
}

} // namespace runyard::ui
