#pragma once
// The bottom of the detail pane: when the run started, how long it has been up, its memory while it
// is active, and the action buttons of its status (below the statistics when the pane is narrow).
#include <QTimer>
#include <QWidget>
#include <vector>

#include "Runyard/detail/pane/DetailActions.h"
#include "Runyard/engine/supervision/RunningProcess.h"

class QLabel;
class QAbstractButton;

namespace runyard {

class AppState;
class FooterLayout;

class DetailFooter : public QWidget {
    Q_OBJECT
  public:
    explicit DetailFooter(AppState& state, QWidget* parent = nullptr);

    void setProcess(const RunningProcessPtr& process);

    // The buttons shown, left to right.
    std::vector<QAbstractButton*> buttons() const;
    std::vector<QString> buttonTitles() const;
    // The statistics shown: label and value.
    std::vector<std::pair<QString, QString>> stats() const;

    void perform(FooterButton::Action action);

  private:
    void refreshButtons();
    void refreshStats();

    AppState& state_;
    RunningProcessPtr process_;
    std::vector<QMetaObject::Connection> connections_;
    QTimer clock_;
    struct Stat {
        QWidget* box;
        QLabel* label;
        QLabel* value;
    };
    Stat started_, uptime_, memory_;
    FooterLayout* layout_;
    std::vector<std::pair<FooterButton, QAbstractButton*>> buttons_;
};

} // namespace runyard
