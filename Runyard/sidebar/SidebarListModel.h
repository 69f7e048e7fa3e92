#pragma once
// The sidebar's rows as a list model over the application state. A change of the lists or the order
// rebuilds the rows (a reset only when the rows themselves changed); a change of one entry (status,
// name, icon, link) updates its row alone, and its group's separator row when the group's facts change.
#include <QAbstractListModel>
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

    const std::vector<SidebarRow>& rows() const { return rows_; }
    const SidebarRow* rowAt(int row) const;
    // The row of an entry or separator id; -1 when none.
    int rowOf(const platform::Uuid& id) const;
    bool hasAdHocPart() const { return dividerRow_ >= 0; }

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
    void watchEntries();
    void entryFactsChanged(const RunningProcess* entry);
    void entryStatusChanged(const RunningProcess* entry);
    void repaintRow(int row);
    void repaintAll();

    AppState& state_;
    std::vector<SidebarRow> rows_;
    std::unordered_map<platform::Uuid, int> rowOfId_;
    int dividerRow_ = -1;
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
