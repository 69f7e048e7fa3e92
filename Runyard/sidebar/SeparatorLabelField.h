#pragma once
// The sidebar list's field for a separator's label: follows the application state's edited separator,
// opens the line edit over that separator's row (focused a moment later, its label selected), keeps
// it over the row while the list scrolls or its rows change, and writes the committed label back (a
// cancel keeps the old one). It touches the list's viewport (the field is a child of it, rows
// repainted), the delegate's editing text, and in the state only the separator's label and the edited
// separator.
#include <QObject>
#include <QString>
#include <optional>

#include "shared/platform/Uuid.h"

class QListView;

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

class SeparatorLabelEditor;
class SidebarDelegate;
class SidebarListModel;

class SeparatorLabelField : public QObject {
    Q_OBJECT

  public:
    // The field takes the focus this much later, if its separator is still edited.
    static constexpr int focusDelayMs = 100;

    SeparatorLabelField(AppState& state, QListView& list, SidebarListModel& model, SidebarDelegate& delegate);

    // The line edit, while a separator's label is edited (null otherwise).
    SeparatorLabelEditor* editor() const;
    std::optional<platform::Uuid> editedSeparatorId() const { return editedSeparatorId_; }

    // Puts the field over its row again (after scrolling, a resize, or new rows).
    void place();
    // Asked to edit the separator it is editing already: the field starts over from the label.
    void startOverFromLabel(const platform::Uuid& id);

  private:
    void editingSeparatorChanged();
    SeparatorLabelEditor* ensureEditor();
    void open(const platform::Uuid& id);
    void close();
    void commit();
    void cancel();
    void repaintRow(int row);

    AppState& state_;
    QListView& list_;
    SidebarListModel& model_;
    SidebarDelegate& delegate_;
    SeparatorLabelEditor* editor_ = nullptr; // made at the first edit
    std::optional<platform::Uuid> editedSeparatorId_;
};

} // namespace runyard::sidebar
