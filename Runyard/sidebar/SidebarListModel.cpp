/*
 * Keeps a flat list of rows in step with the application state and tells the view as little as
 * each change requires. List and order signals lead to a rebuild, which ends in a reset or, when
 * the rows are the same ones, in a repaint. Each process entry is also watched on its own, and the
 * facts last seen of it decide between a rebuild, a status update and a plain repaint. A drop only
 * changes the stored order; the rows follow through the state's signal.
 */
#include "Runyard/sidebar/SidebarListModel.h"

#include <QMimeData>
#include <algorithm>

#include "Runyard/engine/state/AppState.h"

namespace runyard::sidebar {

namespace {

// Compares which rows stand where, not what they show: entries by pointer, separators by id. A
// renamed separator keeps the shape, while two swapped rows change it.
bool sameShape(const std::vector<SidebarRow>& a, const std::vector<SidebarRow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind) return false;
        if (a[i].isProcess() && a[i].entry != b[i].entry) return false;
        if (a[i].isSeparator() && a[i].separator.id != b[i].separator.id) return false;
    }
    return true;
}

} // namespace

SidebarListModel::SidebarListModel(AppState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {
    connect(&state_, &AppState::runningProcessesChanged, this, &SidebarListModel::rebuild);
    connect(&state_, &AppState::sidebarSeparatorsChanged, this, &SidebarListModel::rebuild);
    connect(&state_, &AppState::sidebarItemOrderChanged, this, &SidebarListModel::rebuild);
    // The rows' icons follow the saved commands' chosen types.
    connect(&state_, &AppState::savedCommandsChanged, this, &SidebarListModel::repaintAll);
    // Fills the rows at once, so the model is complete before a view is attached.
    rebuild();
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The pointer leads into rows_, so it must not be kept across a rebuild. An index out of range, -1
// included, gives null.
const SidebarRow* SidebarListModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<size_t>(row)];
}

int SidebarListModel::rowOf(const platform::Uuid& id) const {
    auto it = rowOfId_.find(id);
    return it == rowOfId_.end() ? -1 : it->second;
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    const SidebarRow* row = rowAt(index.row());
    if (!row || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (row->isProcess()) return QString::fromStdString(row->entry->displayName());
        if (row->isSeparator()) return QString::fromStdString(row->separator.label);
        return QStringLiteral("Ad Hoc");
    case KindRole: return static_cast<int>(row->kind);
    case UuidRole: return row->isDivider() ? QString() : QString::fromStdString(row->uuid().toString());
    case DragIdRole:
        if (row->isDivider()) return {};
        return QString::fromStdString(sidebarDragID(row->isProcess(), row->uuid()));
    default: return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const {
    const SidebarRow* row = rowAt(index.row());
    // Without flags the divider cannot be selected, dragged or dropped on.
    if (!row || row->isDivider()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

// --- Drag and drop ---

QStringList SidebarListModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* SidebarListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    // Ownership passes to the caller, as Qt expects of mimeData.
    auto* mime = new QMimeData;
    mime->setText(data(indexes.first(), DragIdRole).toString());
    return mime;
}

Qt::DropActions SidebarListModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions SidebarListModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// Both the hover check and the drop itself go through here, so a drop is taken exactly when the
// check said so for the same data and rows. The result is the moved id first, then the target id.
std::optional<std::pair<platform::Uuid, platform::Uuid>>
SidebarListModel::dropMove(const QMimeData* data, Qt::DropAction action, const QModelIndex& parent) const {
    if (!data || !data->hasText() || !(supportedDropActions() & action)) return std::nullopt;
    const SidebarRow* at = parent.isValid() ? rowAt(parent.row()) : nullptr;
    if (!at || at->isDivider()) return std::nullopt;
    const platform::Uuid target = at->uuid();
    const QString text = data->text();
    if (text.isEmpty()) return std::nullopt;
    const auto parsed = parseSidebarDragID(text.toStdString());
    if (!parsed) return std::nullopt;
    const platform::Uuid moved = parsed->second;
    // A row dropped on itself has nowhere to move.
    if (moved == target) return std::nullopt;
    // Only rows the list shows can be moved (an id of a deleted or foreign row is refused).
    if (rowOf(moved) < 0) return std::nullopt;
    return std::pair(moved, target);
}

bool SidebarListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                       const QModelIndex& parent) const {
    return dropMove(data, action, parent).has_value();
}

bool SidebarListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                    const QModelIndex& parent) {
    const auto move = dropMove(data, action, parent);
    if (!move) return false;
    const auto& [moved, target] = *move;
    const auto& order = state_.sidebarItemOrder();
    // Both ids must be in the stored order for the move to work. With a stored order of A, B and
    // rows A, B, C, dragging C onto A first stores A, B, C and then moves C above A.
    const bool ordered = std::find(order.begin(), order.end(), moved) != order.end() &&
                         std::find(order.begin(), order.end(), target) != order.end();
    if (!ordered) state_.setSidebarItemOrder(selectableIds(rows_));
    // The ids are copies held in `move`, so they stay good even if storing the order above has
    // already rebuilt the rows.
    state_.moveSidebarItem(moved, target);
    return true;
}

void SidebarListModel::rebuild() {
    auto rows = buildSidebarRows(state_.sidebarItems());
    // With the same shape the id-to-row map still holds, and without a reset the view keeps its
    // selection and scroll position.
    if (sameShape(rows_, rows)) {
        // Same rows in the same places: only separators' labels, icons or group facts can differ.
        rows_ = std::move(rows);
        watchEntries();
        repaintAll();
        return;
    }
    // Rows and map must both be replaced between begin and end of the reset, so that no view reads
    // one against the other. The divider is left out of the map because it has no id.
    beginResetModel();
    rows_ = std::move(rows);
    rowOfId_.clear();
    rowOfId_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].isDivider()) rowOfId_.emplace(rows_[i].uuid(), static_cast<int>(i));
    watchEntries();
    ++resetCount_;
    endResetModel();
    // Sent after the reset has ended, so that listeners can already ask for indexes and select
    // rows.
    emit rowsRebuilt();
}

// Two passes: the first connects entries that are new to the rows, the second drops those that
// have gone. Entries already watched are skipped, so that none is connected twice and its last
// seen facts are kept.
void SidebarListModel::watchEntries() {
    std::unordered_set<const RunningProcess*> present;
    present.reserve(rows_.size());
    for (const auto& row : rows_) {
        if (!row.isProcess()) continue;
        const RunningProcess* raw = row.entry.get();
        present.insert(raw);
        if (watched_.count(raw)) continue;
        // The record keeps its own copy of the entry pointer, which the disconnect below needs
        // once the row is gone.
        watched_.emplace(raw, Watched{row.entry, row.entry->status(), row.entry->isAdHoc()});
        connect(row.entry.get(), &RunningProcess::rowFactsChanged, this, [this, raw] { entryFactsChanged(raw); });
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        disconnect(it->second.entry.get(), nullptr, this, nullptr);
        // erase returns the next element, so the iterator is advanced only for entries that stay.
        it = watched_.erase(it);
    }
}

// Finds out what changed by comparing with the facts last seen. The ad-hoc mark is tested first
// because it can move the row, which a repaint could not show.
void SidebarListModel::entryFactsChanged(const RunningProcess* entry) {
    auto it = watched_.find(entry);
    if (it == watched_.end()) return;
    Watched& seen = it->second;
    if (seen.isAdHoc != entry->isAdHoc()) {
        // Saving an ad-hoc entry moves its row out of the ad-hoc part.
        seen.isAdHoc = entry->isAdHoc();
        rebuild();
        return;
    }
    if (!(seen.status == entry->status())) {
        seen.status = entry->status();
        entryStatusChanged(entry);
        return;
    }
    repaintRow(rowOf(entry->id())); // its name, icon or saved command
}

void SidebarListModel::entryStatusChanged(const RunningProcess* entry) {
    const int row = rowOf(entry->id());
    repaintRow(row);
    // A groupRow below 0 means the entry stands under no separator. Otherwise the heading's facts
    // are worked out anew, and it is repainted only when they differ.
    if (const SidebarRow* changed = rowAt(row); changed && changed->groupRow >= 0) {
        auto& heading = rows_[static_cast<size_t>(changed->groupRow)];
        const GroupFacts facts = recomputeGroup(rows_, changed->groupRow);
        if (!(facts == heading.group)) {
            heading.group = facts;
            repaintRow(changed->groupRow);
        }
    }
    // Sent even when the entry has no row, since listeners follow statuses and not rows.
    emit statusesChanged();
}

void SidebarListModel::repaintRow(int row) {
    // Lets callers pass the -1 of rowOf without a test.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

void SidebarListModel::repaintAll() {
    // With no rows the last index would be -1, which is no valid range to announce.
    if (rows_.empty()) return;
    emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

} // namespace runyard::sidebar
