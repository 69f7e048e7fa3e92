#pragma once
// The variables of the editor as a list model, one row per key in character-code order. Changes are
// applied row by row, so adding or removing one variable among hundreds touches one row.
#include <QAbstractListModel>
#include <string>
#include <vector>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::editor {

class VariablesModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const EnvironmentVariables& variables() const { return variables_; }
    void setVariables(const EnvironmentVariables& variables);
    // Adds the variable, or replaces the value of a key already present.
    void setVariable(const std::string& key, const std::string& value);
    // Adds or replaces every variable of `more`, keeping the others.
    void merge(const EnvironmentVariables& more);
    void removeVariable(const std::string& key);

    const std::string& keyAt(int row) const { return keys_[size_t(row)]; }

  signals:
    void variablesChanged();

  private:
    EnvironmentVariables variables_;
    std::vector<std::string> keys_; // sorted, as in the map
};

} // namespace runyard::editor
