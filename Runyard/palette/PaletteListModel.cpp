/*
 * Flattens the results of one query into rows for a list view. A new query or a change to the
 * saved commands or history goes through rebuild(), which resets the whole model; changes of
 * process, status, clock or highlight keep the rows and only announce them as changed. Two
 * numberings run side by side: model rows count headers and padding, flat positions count only the
 * rows that can be highlighted. rowOfPosition_ leads from the second to the first, and each item
 * carries its own position for the way back.
 */
#include "Runyard/palette/PaletteListModel.h"

#include <QFontMetrics>

#include "Runyard/design/Fonts.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard::palette {

PaletteListModel::PaletteListModel(AppState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state), clock_(systemClock()) {
    connect(&state_, &AppState::savedCommandsChanged, this, &PaletteListModel::rebuild);
    connect(&state_, &AppState::adHocHistoryChanged, this, &PaletteListModel::rebuild);
    connect(&state_, &AppState::runningProcessesChanged, this, [this] {
        followLiveEntries();
        // A process that starts or ends can change the dot and label of a saved row, so the whole
        // range is announced; the row set itself does not depend on processes.
        if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
    });
    // The connections above report later changes only, so the present state is read once here.
    followLiveEntries();
    rebuild();
}

PaletteListModel::~PaletteListModel() {
    // QObject drops its connections in its own destructor, which runs after this class's members
    // are gone; cutting them here keeps a status signal from reaching statusOf() in between.
    for (auto& connection : statusConnections_)
        disconnect(connection);
}

int PaletteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant PaletteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const PaletteItem& it = items_[size_t(index.row())];
    switch (role) {
    case KindRole: return int(it.kind);
    case PositionRole: return it.position;
    // Headers and padding have position -1, which resolves to no row and so gives an empty
    // identifier.
    case ScrollIdRole: return PaletteResults::scrollIdentifier(results_.resolve(it.position));
    case Qt::SizeHintRole: return QSize(0, rowHeight(it.kind));
    case Qt::DisplayRole:
        switch (it.kind) {
        case PaletteItem::Kind::runCommand: return results_.trimmedQuery;
        case PaletteItem::Kind::savedHeader: return QStringLiteral("Saved Commands");
        case PaletteItem::Kind::historyHeader: return QStringLiteral("Command History");
        case PaletteItem::Kind::savedCommand: return QString::fromStdString(results_.commands[size_t(it.index)].name);
        case PaletteItem::Kind::historyEntry:
            return QString::fromStdString(results_.history[size_t(it.index)].displayText());
        case PaletteItem::Kind::emptyState: return QStringLiteral("No commands found");
        case PaletteItem::Kind::padding: break;
        }
        break;
    default: break;
    }
    return {};
}

void PaletteListModel::setSearchText(const QString& searchText) {
    if (searchText == results_.searchText && !items_.empty()) return;
    results_.searchText = searchText;
    rebuild();
}

// The items hold indexes into results_, so both must be replaced inside the same reset; a view
// reading between the two would index the wrong lists. The signal comes after the reset, when
// listeners can read matching rows. The highlight is left as it was and may now lie past the end.
void PaletteListModel::rebuild() {
    beginResetModel();
    results_ = computePaletteResults(state_, results_.searchText);
    rebuildItems();
    endResetModel();
    emit resultsChanged();
}

// Positions must be handed out in the order PaletteResults::resolve() counts them. With a typed
// query, two saved commands and one history entry the rows are padding, run, header, saved, saved,
// header, history, padding, and rowOfPosition_ becomes 1, 3, 4, 6.
void PaletteListModel::rebuildItems() {
    items_.clear();
    rowOfPosition_.assign(size_t(results_.totalItemCount()), -1);
    // The 6 covers the rows outside the two lists: two paddings, the run row, two headers and the
    // empty state.
    items_.reserve(results_.commands.size() + results_.history.size() + 6);
    auto add = [&](PaletteItem::Kind kind, int index, int position) {
        if (position >= 0) rowOfPosition_[size_t(position)] = int(items_.size());
        items_.push_back({kind, index, position});
    };
    add(PaletteItem::Kind::padding, -1, -1);
    int position = 0;
    if (results_.hasRunCommandRow()) add(PaletteItem::Kind::runCommand, 0, position++);
    if (!results_.commands.empty()) {
        add(PaletteItem::Kind::savedHeader, -1, -1);
        for (int i = 0; i < int(results_.commands.size()); ++i)
            add(PaletteItem::Kind::savedCommand, i, position++);
    }
    if (!results_.history.empty()) {
        add(PaletteItem::Kind::historyHeader, -1, -1);
        for (int i = 0; i < int(results_.history.size()); ++i)
            add(PaletteItem::Kind::historyEntry, i, position++);
    }
    // A query with visible text has a run row, so this appears only for a blank query with both
    // lists empty.
    if (!results_.hasRunCommandRow() && results_.commands.empty() && results_.history.empty())
        add(PaletteItem::Kind::emptyState, -1, -1);
    add(PaletteItem::Kind::padding, -1, -1);

    contentHeight_ = 0;
    for (const PaletteItem& it : items_)
        contentHeight_ += rowHeight(it.kind);
}

int PaletteListModel::rowOfPosition(int position) const {
    if (position < 0 || position >= int(rowOfPosition_.size())) return -1;
    return rowOfPosition_[size_t(position)];
}

RunningProcessPtr PaletteListModel::liveEntry(const CommandConfig& command) const {
    auto found = liveEntries_.find(command.id);
    return found == liveEntries_.end() ? nullptr : found->second;
}

// Starts from nothing each time: without dropping the old connections, an entry still running
// would be connected once more on each call.
void PaletteListModel::followLiveEntries() {
    for (auto& connection : statusConnections_)
        disconnect(connection);
    statusConnections_.clear();
    liveEntries_.clear();
    for (const RunningProcessPtr& entry : state_.runningProcesses()) {
        if (!entry || !entry->commandConfigId()) continue;
        // The first entry of a command is the one its row shows.
        if (liveEntries_.emplace(*entry->commandConfigId(), entry).second) {
            // Qt removes the connection when its sender is destroyed, so the bare pointer is
            // enough for the lambda.
            RunningProcess* raw = entry.get();
            statusConnections_.push_back(
                connect(raw, &RunningProcess::statusChanged, this, [this, raw] { statusOf(raw); }));
        }
    }
}

// Looks the rows up afresh, since they move with each rebuild; a command the query filters out
// matches none and nothing is announced.
void PaletteListModel::statusOf(RunningProcess* entry) {
    if (!entry->commandConfigId()) return;
    for (size_t row = 0; row < items_.size(); ++row) {
        const PaletteItem& it = items_[row];
        if (it.kind == PaletteItem::Kind::savedCommand && results_.commands[size_t(it.index)].id == *entry->commandConfigId())
            emit dataChanged(index(int(row)), index(int(row)));
    }
}

void PaletteListModel::setSelectedIndex(int selected) {
    if (selected == selectedIndex_) return;
    const int before = rowOfPosition(selectedIndex_);
    // Set before the signals, because the delegate reads selectedIndex() when it repaints the old
    // and the new row.
    selectedIndex_ = selected;
    const int after = rowOfPosition(selectedIndex_);
    if (before >= 0) emit dataChanged(index(before), index(before));
    if (after >= 0) emit dataChanged(index(after), index(after));
}

void PaletteListModel::setClock(Clock clock) {
    clock_ = std::move(clock);
    if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
}

int PaletteListModel::rowHeight(PaletteItem::Kind kind) {
    struct Heights {
        int padding, header, run, saved, history, empty;
    };
    // Measured once, on the first call, so a later font change is not followed. The sums repeat
    // the margins, fonts and gaps the delegate paints with; change both together. With run-row
    // text lines of 16 and 15, the run row is 10 + max(20, 33) + 10 = 53.
    static const Heights heights = [] {
        auto line = [](const QFont& font) { return QFontMetrics(font).height(); };
        using design::systemFont;
        Heights h{};
        h.padding = 8;
        h.header = 8 + line(systemFont(11, QFont::DemiBold)) + 8;
        h.run = 10 + std::max(20, line(systemFont(13, QFont::Medium)) + 2 + line(systemFont(12, QFont::Normal, true))) + 10;
        h.saved = 10 + line(systemFont(14, QFont::Medium)) + 2 + line(design::Font::commandText()) + 10;
        h.history = 8 + line(systemFont(13, QFont::Normal, true)) + 2 + line(systemFont(11)) + 8;
        h.empty = 40 + 24 + 12 + line(systemFont(13)) + 40;
        return h;
    }();
    switch (kind) {
    case PaletteItem::Kind::padding: return heights.padding;
    case PaletteItem::Kind::runCommand: return heights.run;
    case PaletteItem::Kind::savedHeader:
    case PaletteItem::Kind::historyHeader: return heights.header;
    case PaletteItem::Kind::savedCommand: return heights.saved;
    case PaletteItem::Kind::historyEntry: return heights.history;
    case PaletteItem::Kind::emptyState: return heights.empty;
    }
    return 0;
}

} // namespace runyard::palette
