#pragma once
// What the windows ask of one another through the application state: which overlay is shown (the
// palette, the command editor and the command it edits, the quit confirmation), the sidebar's search
// text and the separator whose label is edited, the ad-hoc entry waiting for its editor, and the
// one-shot requests to the process detail view (open the find bar, find next or previous), which the
// view sets back to false once it has acted. Plain values with a signal each, silent when a value is
// assigned again; it touches nothing else. The state owns it and passes its signals on as its own.
#include <QObject>
#include <QString>
#include <optional>

#include "shared/catalogue/CommandConfig.h"
#include "shared/platform/Uuid.h"

namespace runyard {

class WindowRequests : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    bool isCommandPaletteVisible() const { return isCommandPaletteVisible_; }
    void setCommandPaletteVisible(bool value);
    bool isCommandEditorVisible() const { return isCommandEditorVisible_; }
    void setCommandEditorVisible(bool value);
    const std::optional<CommandConfig>& commandBeingEdited() const { return commandBeingEdited_; }
    void setCommandBeingEdited(const std::optional<CommandConfig>& value);
    bool showQuitConfirmation() const { return showQuitConfirmation_; }
    void setShowQuitConfirmation(bool value);
    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& value);
    const std::optional<platform::Uuid>& editingSeparatorId() const { return editingSeparatorId_; }
    void setEditingSeparatorId(const std::optional<platform::Uuid>& value);
    const std::optional<platform::Uuid>& pendingAdHocProcessId() const { return pendingAdHocProcessId_; }
    void setPendingAdHocProcessId(const std::optional<platform::Uuid>& value);

    bool shouldOpenOutputSearch() const { return shouldOpenOutputSearch_; }
    void setShouldOpenOutputSearch(bool value);
    bool shouldFindNext() const { return shouldFindNext_; }
    void setShouldFindNext(bool value);
    bool shouldFindPrevious() const { return shouldFindPrevious_; }
    void setShouldFindPrevious(bool value);

  signals:
    void isCommandPaletteVisibleChanged();
    void isCommandEditorVisibleChanged();
    void commandBeingEditedChanged();
    void showQuitConfirmationChanged();
    void searchQueryChanged();
    void editingSeparatorIdChanged();
    void pendingAdHocProcessIdChanged();
    void shouldOpenOutputSearchChanged();
    void shouldFindNextChanged();
    void shouldFindPreviousChanged();

  private:
    bool isCommandPaletteVisible_ = false;
    bool isCommandEditorVisible_ = false;
    std::optional<CommandConfig> commandBeingEdited_;
    bool showQuitConfirmation_ = false;
    QString searchQuery_;
    std::optional<platform::Uuid> editingSeparatorId_;
    std::optional<platform::Uuid> pendingAdHocProcessId_;
    bool shouldOpenOutputSearch_ = false;
    bool shouldFindNext_ = false;
    bool shouldFindPrevious_ = false;
};

} // namespace runyard
