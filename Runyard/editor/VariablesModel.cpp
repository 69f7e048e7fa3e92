/*
 * Holds the variables twice, as a map and as a sorted list of its keys, so that a row number leads
 * to a key and the key to its value. Every change updates both between the matching begin and end
 * calls, then emits variablesChanged; a call that changes nothing emits nothing.
 */
#include "Runyard/editor/VariablesModel.h"

#include <algorithm>

namespace runyard::editor {

int VariablesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(keys_.size()); }

QVariant VariablesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(keys_.size())) return {};
    const std::string& key = keys_[size_t(index.row())];
    switch (role) {
    case KeyRole: return QString::fromStdString(key);
    case ValueRole: return QString::fromStdString(variables_.at(key));
    case Qt::DisplayRole:
        return QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(variables_.at(key));
    default: return {};
    }
}

void VariablesModel::setVariables(const EnvironmentVariables& variables) {
    if (variables == variables_) return;
    // Replacing the whole set is a model reset, so views drop their selection and persistent
    // indexes.
    beginResetModel();
    variables_ = variables;
    keys_.clear();
    keys_.reserve(variables_.size());
    for (const auto& [key, value] : variables_)
        keys_.push_back(key);
    endResetModel();
    emit variablesChanged();
}

void VariablesModel::setVariable(const std::string& key, const std::string& value) {
    auto found = variables_.find(key);
    if (found != variables_.end()) {
        if (found->second == value) return;
        found->second = value;
        // The key is known to be present, so the binary search gives its exact row.
        const int row = int(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
        emit dataChanged(index(row), index(row));
    } else {
        // The first key not less than the new one marks its place: with A and C present, B goes in
        // at row 1.
        const int row = int(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
        beginInsertRows({}, row, row);
        variables_.emplace(key, value);
        keys_.insert(keys_.begin() + row, key);
        endInsertRows();
    }
    emit variablesChanged();
}

void VariablesModel::merge(const EnvironmentVariables& more) {
    if (more.empty()) return;
    if (more.size() == 1) {
        setVariable(more.begin()->first, more.begin()->second);
        return;
    }
    // Several variables are merged into a copy first, so views see one reset and listeners one
    // variablesChanged instead of one per key.
    EnvironmentVariables merged = variables_;
    for (const auto& [key, value] : more)
        merged[key] = value;
    setVariables(merged);
}

void VariablesModel::removeVariable(const std::string& key) {
    auto found = variables_.find(key);
    if (found == variables_.end()) return;
    // The row must be found before the key leaves keys_, as beginRemoveRows needs it while the
    // model is still unchanged.
    const int row = int(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
    beginRemoveRows({}, row, row);
    variables_.erase(found);
    keys_.erase(keys_.begin() + row);
    endRemoveRows();
    emit variablesChanged();
}

} // namespace runyard::editor
