/*
 * Each setter hands its member and the new value to assignIfChanged and emits that member's signal
 * only when the call reports a change, so a slot that sets the same value again does not start a
 * loop of signals.
 */
#include "Runyard/engine/state/WindowRequests.h"

#include "Runyard/engine/output/ObservableProperty.h"

namespace runyard {

void WindowRequests::setCommandPaletteVisible(bool value) {
    if (assignIfChanged(isCommandPaletteVisible_, value)) emit isCommandPaletteVisibleChanged();
}
void WindowRequests::setCommandEditorVisible(bool value) {
    if (assignIfChanged(isCommandEditorVisible_, value)) emit isCommandEditorVisibleChanged();
}
// An empty optional is a value like the others: going from a command to none emits too, so slots
// must handle the empty case.
void WindowRequests::setCommandBeingEdited(const std::optional<CommandConfig>& value) {
    if (assignIfChanged(commandBeingEdited_, value)) emit commandBeingEditedChanged();
}
void WindowRequests::setShowQuitConfirmation(bool value) {
    if (assignIfChanged(showQuitConfirmation_, value)) emit showQuitConfirmationChanged();
}
void WindowRequests::setSearchQuery(const QString& value) {
    if (assignIfChanged(searchQuery_, value)) emit searchQueryChanged();
}
void WindowRequests::setEditingSeparatorId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(editingSeparatorId_, value)) emit editingSeparatorIdChanged();
}
void WindowRequests::setPendingAdHocProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(pendingAdHocProcessId_, value)) emit pendingAdHocProcessIdChanged();
}
// A second true before the reset to false emits nothing, so that request is lost; true, false,
// true emits three times, and slots must check the value.
void WindowRequests::setShouldOpenOutputSearch(bool value) {
    if (assignIfChanged(shouldOpenOutputSearch_, value)) emit shouldOpenOutputSearchChanged();
}
void WindowRequests::setShouldFindNext(bool value) {
    if (assignIfChanged(shouldFindNext_, value)) emit shouldFindNextChanged();
}
// Independent of shouldFindNext_: setting one leaves the other as it was.
void WindowRequests::setShouldFindPrevious(bool value) {
    if (assignIfChanged(shouldFindPrevious_, value)) emit shouldFindPreviousChanged();
}

} // namespace runyard
