#pragma once
// Edits a command's environment variables: one row per variable (key order) with a remove button, an
// add row, and the import of a .env file chosen with "Browse for .env file or drop here" or dropped on
// the component. The notice of the last import shows beside the browse button and goes 4 s after it
// was set, whoever set it.
#include <QWidget>
#include <optional>

#include "shared/catalogue/CommandConfig.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace runyard::editor {

class VariablesModel;

class EnvironmentVariablesEditor : public QWidget {
    Q_OBJECT
  public:
    explicit EnvironmentVariablesEditor(QWidget* parent = nullptr);

    const EnvironmentVariables& variables() const;
    void setVariables(const EnvironmentVariables& variables);

    const std::optional<QString>& importNotice() const { return importNotice_; }
    void setImportNotice(const std::optional<QString>& notice);
    // How long a notice stays (4 s; tests shorten it).
    void setNoticeDuration(int milliseconds) { noticeDuration_ = milliseconds; }

    // Operations.
    void addVariable();
    void removeVariable(const QString& key);
    void browseForEnvFile();
    void importEnvFile(const QString& path);

    // Parts, for tests.
    QLineEdit* keyField() const { return keyField_; }
    QLineEdit* valueField() const { return valueField_; }
    QToolButton* addButton() const { return addButton_; }
    QPushButton* browseButton() const { return browseButton_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    QListView* list() const { return list_; }
    VariablesModel& model() const { return *model_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    // Where a row's remove button is, in the list's viewport.
    QRect removeButtonRect(int row) const;

  signals:
    void variablesChanged();
    void importNoticeChanged();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setDropTargeted(bool targeted);
    void updateListHeight();

    VariablesModel* model_;
    QListView* list_;
    QLineEdit* keyField_;
    QLineEdit* valueField_;
    QToolButton* addButton_;
    QPushButton* browseButton_;
    QLabel* noticeLabel_;
    std::optional<QString> importNotice_;
    int noticeDuration_ = 4000;
    bool isDropTargeted_ = false;
};

} // namespace runyard::editor
