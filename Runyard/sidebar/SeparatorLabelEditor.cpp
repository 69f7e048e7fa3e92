/*
 * The line edit turns keys and focus changes into commit and cancel requests, and leaves storing
 * the label and closing the field to whoever listens.
 */
#include "Runyard/sidebar/SeparatorLabelEditor.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "Runyard/design/Colors.h"
#include "Runyard/sidebar/SidebarRowLayout.h"

namespace runyard::sidebar {

namespace {

bool isCommitKey(int key) {
    // Qt reports the main Return key and the keypad's Enter as different keys.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

SeparatorLabelEditor::SeparatorLabelEditor(QWidget* parent) : QLineEdit(parent) {
    setObjectName("separatorLabelEditor");
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setPlaceholderText("Category");
    setFont(separatorLabelFont());
    QPalette colors = palette();
    colors.setColor(QPalette::Text, design::Color::secondaryText());
    colors.setColor(QPalette::Base, design::Color::controlBackground());
    colors.setColor(QPalette::PlaceholderText, design::Color::tertiaryText());
    setPalette(colors);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool SeparatorLabelEditor::event(QEvent* event) {
    // Return and Escape belong to the field while it is open, before any window shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || isCommitKey(key->key())) {
            // Accepting the override makes Qt deliver the key as a normal press, which then
            // reaches keyPressEvent; otherwise a matching shortcut would take it.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Both kinds of key are consumed here, so neither the base class nor a parent widget acts on them
// as well.
void SeparatorLabelEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelRequested();
        return;
    }
    if (isCommitKey(event->key())) {
        event->accept();
        emit commitRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SeparatorLabelEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The field's own context menu and a switch to another window leave the editing open.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    // Hiding a focused field also takes its focus away. The visibility test keeps that from asking
    // for a commit, for instance after a cancel.
    if (isVisible()) emit commitRequested();
}

} // namespace runyard::sidebar
