#pragma once
// The right-hand column when no process is selected: a terminal symbol, "No commands running", a hint
// and "Browse Commands", which opens the command palette with an empty query.
#include <QWidget>

class QAbstractButton;

namespace runyard {

class AppState;

class EmptyStateView : public QWidget {
    Q_OBJECT
  public:
    explicit EmptyStateView(AppState& state, QWidget* parent = nullptr);
    QAbstractButton* browseButton() const { return browse_; }

  private:
    AppState& state_;
    QAbstractButton* browse_;
};

} // namespace runyard
