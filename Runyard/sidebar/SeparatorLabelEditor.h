#pragma once
// The field in which a separator's label is typed: a plain line edit over the separator's row. Return
// asks to commit, Escape to cancel, and losing the keyboard focus (not to a popup or another window) asks
// to commit as well. The list owns it and keeps it over its row while the rows change.
#include <QLineEdit>

namespace runyard::sidebar {

class SeparatorLabelEditor : public QLineEdit {
    Q_OBJECT

  public:
    explicit SeparatorLabelEditor(QWidget* parent = nullptr);

  signals:
    void commitRequested();
    void cancelRequested();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace runyard::sidebar
