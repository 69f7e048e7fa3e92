#pragma once
// The Storage tab: where the catalogue file is, export and restore, and how many commands and history
// entries there are.
#include <QWidget>
#include <filesystem>
#include <optional>

class QLabel;

namespace runyard {

class AppState;

class StorageSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit StorageSettingsView(AppState& state, QWidget* parent = nullptr);

    void exportDatabase();
    void restoreDatabase();
    // The steps after the dialogs answered.
    void exportTo(const std::filesystem::path& destination);
    void restoreFrom(const std::filesystem::path& source);

  private:
    void refreshPath();
    void refreshCounts();

    AppState& state_;
    QLabel* path_;
    QLabel* commandCount_;
    QLabel* historyCount_;
    std::optional<QString> restoreError_;
};

// "runyard-export-yyyy-MM-dd.sqlite" for the local date.
QString proposedExportName(const QDate& date);

} // namespace runyard
