/*
 * One line edit is reused for every label edit, and the application state's edited separator
 * drives it. A change there opens or closes the field through editingSeparatorChanged; Return,
 * Escape and focus loss come back through commit and cancel. Both of these close the field before
 * clearing the state, so the resulting change signal finds no edit left to finish.
 */
#include "Runyard/sidebar/SeparatorLabelField.h"

#include <QListView>
#include <QTimer>
#include <string>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/sidebar/SeparatorLabelEditor.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "Runyard/sidebar/SidebarListModel.h"

namespace runyard::sidebar {

namespace {

// What a committed label becomes: trimmed of blanks and line breaks at both ends; empty gives the
// default label.
std::string committedLabel(const QString& typed) {
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? std::string("Category") : trimmed.toStdString();
}

} // namespace

SeparatorLabelField::SeparatorLabelField(AppState& state, QListView& list, SidebarListModel& model,
                                         SidebarDelegate& delegate)
    : QObject(&list), state_(state), list_(list), model_(model), delegate_(delegate) {
    connect(&state_, &AppState::editingSeparatorIdChanged, this, &SeparatorLabelField::editingSeparatorChanged);
    // An edit already under way at construction sends no signal, so it is opened directly.
    if (state_.editingSeparatorId()) open(*state_.editingSeparatorId());
}

SeparatorLabelEditor* SeparatorLabelField::editor() const {
    // The line edit outlives the edit, so the id and not the pointer tells whether one is open.
    return editedSeparatorId_ ? editor_ : nullptr;
}

void SeparatorLabelField::repaintRow(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    list_.viewport()->update(list_.visualRect(model_.index(row)));
}

// If the state moves from separator A to B, A is closed and given its typed label, then B is
// opened. After commit or cancel no id is held, so nothing is renamed here.
void SeparatorLabelField::editingSeparatorChanged() {
    const auto now = state_.editingSeparatorId();
    if (editedSeparatorId_ && editedSeparatorId_ != now) {
        // Editing ended elsewhere: the typed label is kept, unless the separator is gone.
        const platform::Uuid id = *editedSeparatorId_;
        const QString typed = editor_->text();
        close();
        if (state_.separator(id)) state_.renameSeparator(id, committedLabel(typed));
    }
    // The state is read again because the rename above can set off further changes; an outdated
    // separator is not opened.
    if (now && now != editedSeparatorId_ && state_.editingSeparatorId() == now) open(*now);
}

SeparatorLabelEditor* SeparatorLabelField::ensureEditor() {
    // Made at the first edit: most sessions never rename a separator.
    if (editor_) return editor_;
    editor_ = new SeparatorLabelEditor(list_.viewport());
    editor_->hide();
    connect(editor_, &SeparatorLabelEditor::commitRequested, this, &SeparatorLabelField::commit);
    connect(editor_, &SeparatorLabelEditor::cancelRequested, this, &SeparatorLabelField::cancel);
    // This also fires when the code sets the text, so the delegate and the field's size follow
    // without a separate call.
    connect(editor_, &QLineEdit::textChanged, this, [this](const QString& text) {
        delegate_.setEditingText(text);
        place();
    });
    return editor_;
}

void SeparatorLabelField::open(const platform::Uuid& id) {
    const int rowIndex = model_.rowOf(id);
    const SidebarRow* row = model_.rowAt(rowIndex);
    if (!row || !row->isSeparator()) return;
    ensureEditor();
    // Set before the text, because place does nothing without an id.
    editedSeparatorId_ = id;
    const QString label = QString::fromStdString(row->separator.label);
    editor_->setText(label);
    editor_->setModified(false);
    // Needed although textChanged does the same: that signal stays silent when the field still
    // holds an identical text from an earlier edit.
    delegate_.setEditingText(label);
    editor_->show();
    place();
    repaintRow(rowIndex);
    QTimer::singleShot(focusDelayMs, editor_, [this, id] {
        // Editing may have ended, or moved to another separator, in the meantime.
        if (editedSeparatorId_ != id || state_.editingSeparatorId() != id) return;
        // Text typed during the delay is kept; an untouched field takes the label as it stands
        // now.
        if (!editor_->isModified())
            if (auto separator = state_.separator(id)) editor_->setText(QString::fromStdString(separator->label));
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->selectAll();
    });
}

void SeparatorLabelField::place() {
    if (!editedSeparatorId_) return;
    const int rowIndex = model_.rowOf(*editedSeparatorId_);
    const SidebarRow* row = model_.rowAt(rowIndex);
    // An edit whose row is not in the model stays open with its field hidden, and a later call
    // shows it again once the row is back.
    if (!row) {
        editor_->hide();
        return;
    }
    const QRect rowRect = list_.visualRect(model_.index(rowIndex));
    editor_->setGeometry(delegate_.editorRect(*row, rowRect, editor_->text()));
    if (!editor_->isVisible()) editor_->show();
    repaintRow(rowIndex);
}

void SeparatorLabelField::startOverFromLabel(const platform::Uuid& id) {
    if (editedSeparatorId_ != id) return;
    if (auto separator = state_.separator(id)) editor_->setText(QString::fromStdString(separator->label));
}

void SeparatorLabelField::close() {
    if (!editedSeparatorId_) return;
    const platform::Uuid id = *editedSeparatorId_;
    // Cleared before hiding, so a commit request caused by the focus loss returns at once.
    editedSeparatorId_.reset();
    // Must be read before hiding, which takes the focus away. The list gets the focus only if the
    // field had it, so focus moved elsewhere by the user stays there.
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) list_.setFocus(Qt::OtherFocusReason);
    repaintRow(model_.rowOf(id));
}

void SeparatorLabelField::commit() {
    if (!editedSeparatorId_) return;
    const platform::Uuid id = *editedSeparatorId_;
    // The id and text are taken before close, which clears the id.
    const QString typed = editor_->text();
    close();
    state_.renameSeparator(id, committedLabel(typed));
    state_.setEditingSeparatorId(std::nullopt);
}

void SeparatorLabelField::cancel() {
    if (!editedSeparatorId_) return;
    // The typed text is dropped by closing first; were the state cleared first,
    // editingSeparatorChanged would store it.
    close();
    state_.setEditingSeparatorId(std::nullopt);
}

} // namespace runyard::sidebar
