/*
 * Shows alerts and file choosers without blocking: a call builds a dialog, connects its signals,
 * opens it and returns, and `done` runs later from the finished or fileSelected signal. The three
 * choosers share openFileDialog and differ in accept and file mode. Alerts take their icon from a
 * process-wide source that can be set beforehand. Each dialog deletes itself on close, so its
 * state lives in the captures of the connected lambdas.
 */
#include "Runyard/services/DialogService.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>

#include "Runyard/services/AlertText.h"

namespace runyard::ui {

namespace {

// Created on first use, so it can be set at any point of start-up. It starts as an empty function,
// which showAlert tests for.
AlertIconSource& alertIconSource() {
    static AlertIconSource source;
    return source;
}

QMessageBox::Icon standardIconOf(Alert::Style style) {
    switch (style) {
    case Alert::Style::Informational: return QMessageBox::Information;
    case Alert::Style::Critical: return QMessageBox::Critical;
    // Warning leaves the switch and shares the return below, so a value outside the enum also ends
    // up as a warning.
    case Alert::Style::Warning: break;
    }
    return QMessageBox::Warning;
}

QMessageBox::ButtonRole roleOf(AlertButton::Role role) {
    switch (role) {
    case AlertButton::Role::Cancel: return QMessageBox::RejectRole;
    case AlertButton::Role::Destructive: return QMessageBox::DestructiveRole;
    case AlertButton::Role::Default: break;
    }
    return QMessageBox::AcceptRole;
}

// `done` gets the path when a file is selected, or nothing when the dialog finishes without one.
// `parent` may be null; the dialog then blocks the whole application instead of one window.
void openFileDialog(QWidget* parent, const FileChoice& choice, QFileDialog::AcceptMode mode,
                    QFileDialog::FileMode fileMode, std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(parent, choice.title,
                                   choice.directory.isEmpty() ? QDir::homePath() : choice.directory);
    // Large enough to show the size and date columns whole, never larger than the screen.
    QSize size = fileDialogSize;
    // For an available area of 800 x 600 the bound is 760 x 570, so the 900 x 560 default becomes
    // 760 x 560. With no screen the default stands.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    dialog->resize(size);
    // The size, type and date columns as wide as their texts; the name takes the rest.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Window-modal needs a window to block, hence the wider modality when there is no parent.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    if (fileMode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!choice.nameFilters.isEmpty()) dialog->setNameFilters(choice.nameFilters);
    // Added to the filter in force, so the entries it already lists stay listed.
    if (choice.showHiddenFiles) dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (!choice.acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, choice.acceptLabel);
    if (!choice.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(choice.defaultSuffix);
    if (!choice.suggestedName.isEmpty()) dialog->selectFile(choice.suggestedName);
    // Shared by both lambdas, which outlive this function. It relies on fileSelected arriving
    // before finished: the flag then keeps a chosen path from being followed by a second, empty
    // answer.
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

// Applies to alerts shown from now on; an empty function brings back the standard icons.
void setAlertIconSource(AlertIconSource source) { alertIconSource() = std::move(source); }

void WidgetDialogService::showAlert(QWidget* parent, const Alert& alert, std::function<void(int)> done) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The box has a fixed size: a title and a close button, never Maximise (the customise hint keeps
    // window managers from adding their default buttons).
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        (alert.staysOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()));
    if (const AlertIconSource& icons = alertIconSource())
        box->setIconPixmap(icons(alert.style, box->devicePixelRatioF()));
    else
        box->setIcon(standardIconOf(alert.style));
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(alert.title);
    // Broken by our own rule (between words, paths after a "/") and shown unwrapped, so that Qt's
    // wrapping never cuts a word.
    QFont titleFont = box->font();
    // Bold text runs wider than regular, so breaks measured in the regular weight could leave a
    // bold title wider than alertTextWidth.
    titleFont.setBold(true);
    box->setText(wrapAlertText(alert.title, QFontMetrics(titleFont), alertTextWidth));
    box->setInformativeText(wrapAlertText(alert.message, box->fontMetrics(), alertTextWidth));
    // The box's text format does not reach its informative text: names in the message stay plain.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    // An empty spacer in a new bottom row, across all columns, holds the box at the minimum width
    // even when its text is short.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(alertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // A copy, since the alert is const. The added "OK" guarantees at least one button, which the
    // made.front() calls below depend on.
    std::vector<AlertButton> buttons = alert.buttons;
    if (buttons.empty()) buttons.push_back({"OK", AlertButton::Role::Default});
    std::vector<QAbstractButton*> made;
    int cancelIndex = -1;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // `made` keeps the alert's order, whatever order the box displays its buttons in, so a
        // position in it is the index the caller expects.
        made.push_back(box->addButton(buttons[i].title, roleOf(buttons[i].role)));
        if (buttons[i].role == AlertButton::Role::Cancel) cancelIndex = int(i);
    }
    // Return chooses the first button, whatever its role.
    box->setDefaultButton(qobject_cast<QPushButton*>(made.front()));
    if (!alert.firstButtonShortcut.isEmpty()) {
        auto* shortcut = new QShortcut(alert.firstButtonShortcut, box);
        QAbstractButton* first = made.front();
        // Goes through a real click, so the shortcut ends in the finished handler below and
        // reports index 0 like the mouse does.
        QObject::connect(shortcut, &QShortcut::activated, first, &QAbstractButton::click);
    }
    // With no cancel button, QMessageBox falls back on its own rules for Escape.
    if (cancelIndex >= 0) box->setEscapeButton(made[size_t(cancelIndex)]);
    // The result code is ignored because it is no index into `made`; the clicked button is looked
    // up by pointer instead. With "Delete" and "Cancel", Escape counts as the second button and
    // reports 1. If no button matches, the answer is the cancel index, or 0 when there is none.
    QObject::connect(box, &QMessageBox::finished, box, [box, made, cancelIndex, done](int) {
        auto* clicked = box->clickedButton();
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == clicked) return done(int(i));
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
    // AnyFile accepts a name that does not exist yet, which a save needs.
    openFileDialog(parent, choice, QFileDialog::AcceptSave, QFileDialog::AnyFile, std::move(done));
}

void WidgetDialogService::chooseDirectory(QWidget* parent, const FileChoice& choice,
                                          std::function<void(std::optional<QString>)> done) {
    openFileDialog(parent, choice, QFileDialog::AcceptOpen, QFileDialog::Directory, std::move(done));
}

} // namespace runyard::ui
