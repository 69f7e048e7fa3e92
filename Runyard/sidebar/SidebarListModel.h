#pragma once
// The sidebar's rows as a list model over the application state. A change of the lists or the order
// rebuilds the rows (a reset only when the rows themselves changed); a change of one entry (status,
// name, icon, link) updates its row alone, and its group's separator row when the group's facts change.
//
// Drag and drop rules live here, as in Qt's models: a row's payload is its drag identifier as plain
// text, and a drop onto a shown row (`parent`, with `row` -1) moves the named row right above it in
// the stored order. The view asks these rules while a drag moves and at the drop, says where the pointer
// is and draws the drop line.
#include <QAbstractListModel>
#include <optional>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runyard/sidebar/SidebarRows.h"

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

class SidebarListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { KindRole = Qt::UserRole + 1, UuidRole, DragIdRole };

    explicit SidebarListModel(AppState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- Drag and drop ---
    QStringList mimeTypes() const override;
    // The payload of the first index: its drag identifier ("process:<UUID>" or "separator:<UUID>").
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // Whether the text names another shown row and `parent` is a shown row (not the divider).
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Moves the named row right above `parent`'s row in the stored order; false when refused. A row the
    // stored order lacks would not move: the order first becomes the rows as shown.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    const std::vector<SidebarRow>& rows() const { return rows_; }
    const SidebarRow* rowAt(int row) const;
    // The row of an entry or separator id; -1 when none.
    int rowOf(const platform::Uuid& id) const;

    // Reads the state again. Called on every change of the lists or the order.
    void rebuild();
    // How many resets have happened (what a status change must not cause).
    int resetCount() const { return resetCount_; }

  signals:
    // Emitted after the rows were replaced (a reset).
    void rowsRebuilt();
    // An entry's status changed (the header, the bulk bar and the group buttons follow statuses).
    void statusesChanged();

  private:
    // The row a drop moves and the one it lands above, when the drop is taken.
    std::optional<std::pair<platform::Uuid, platform::Uuid>> dropMove(const QMimeData* data, Qt::DropAction action,
                                                                      const QModelIndex& parent) const;
    void watchEntries();
    void entryFactsChanged(const RunningProcess* entry);
    void entryStatusChanged(const RunningProcess* entry);
    void repaintRow(int row);
    void repaintAll();

    AppState& state_;
    std::vector<SidebarRow> rows_;
    std::unordered_map<platform::Uuid, int> rowOfId_;
    int resetCount_ = 0;
    // Entries whose signals this model receives, with the facts last seen of each: a change of these
    // tells which kind of update a row needs.
    struct Watched {
        RunningProcessPtr entry;
        ProcessStatus status;
        bool isAdHoc;
    };
    std::unordered_map<const RunningProcess*, Watched> watched_;
};

} // namespace runyard::sidebar
