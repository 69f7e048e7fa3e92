#pragma once
// The palette's result list as one flat list model: padding, the run row, the "Saved Commands" and
// "Command History" sections with their rows, and the empty state. It holds the results of the
// current query (rebuilt whenever the query or one of the state's lists changes), the live entry of
// each listed saved command (following their status), and the highlighted flat position.
#include <QAbstractListModel>
#include <QMetaObject>
#include <QSet>
#include <unordered_map>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/palette/PaletteResults.h"
#include "Runyard/palette/RelativeTime.h"

namespace runyard {
class AppState;
}

namespace runyard::palette {

struct PaletteItem {
    enum class Kind { padding, runCommand, savedHeader, savedCommand, historyHeader, historyEntry, emptyState };
    Kind kind = Kind::padding;
    int index = -1;    // in its own list, for saved commands and history entries
    int position = -1; // flat position of a result row (-1 for headers, padding, empty state)
};

class PaletteListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { KindRole = Qt::UserRole + 1, PositionRole, ScrollIdRole };

    explicit PaletteListModel(AppState& state, QObject* parent = nullptr);
    ~PaletteListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Recomputes the results of `searchText` from the state.
    void setSearchText(const QString& searchText);
    const QString& searchText() const { return results_.searchText; }
    const PaletteResults& results() const { return results_; }

    const PaletteItem& item(int row) const { return items_[size_t(row)]; }
    // The model row of a flat position; -1 when it names no row.
    int rowOfPosition(int position) const;
    // The first live entry of the command (none when it has none).
    RunningProcessPtr liveEntry(const CommandConfig& command) const;

    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);

    // The total height of the rows, for sizing the list.
    int contentHeight() const { return contentHeight_; }
    static int rowHeight(PaletteItem::Kind kind);

    const Clock& clock() const { return clock_; }
    void setClock(Clock clock);

  signals:
    void resultsChanged();

  private:
    void rebuild();
    void followLiveEntries();
    void statusOf(RunningProcess* entry);
    void rebuildItems();

    AppState& state_;
    PaletteResults results_;
    std::vector<PaletteItem> items_;
    std::vector<int> rowOfPosition_;
    int contentHeight_ = 0;
    int selectedIndex_ = -1;
    Clock clock_;
    // Live entry of each saved command id, and the status connections of those entries.
    std::unordered_map<platform::Uuid, RunningProcessPtr> liveEntries_;
    std::vector<QMetaObject::Connection> statusConnections_;
};

} // namespace runyard::palette
