#pragma once
// The right-hand column of the main window: the detail of the selected process, or the empty state
// when none is selected. It follows the application state's selection itself, acts on the menu's find
// requests (and clears them), and drops the cached output text of entries that left the sidebar.
#include <QWidget>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"

class QStackedLayout;

namespace runyard {

class AppState;
class EmptyStateView;
class ProcessDetailPane;
class OutputTextView;
class DetailFooter;
class FindBar;

class ProcessDetailView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int focusDelay = 100; // ms after the pane appears before a text field lets go

    explicit ProcessDetailView(AppState& state, QWidget* parent = nullptr);
    ~ProcessDetailView() override;

    // --- What tests read ---
    bool isShowingEmptyState() const;
    RunningProcessPtr process() const;
    ProcessDetailPane* pane() const { return pane_; }
    EmptyStateView* emptyState() const { return empty_; } // none until first shown
    OutputTextView* output() const;
    DetailFooter* footer() const;
    FindBar* findBar() const;
    QString displayedText() const;
    qint64 lineCount() const;
    qint64 topLine() const;
    bool isFollowing() const;
    std::vector<QString> footerButtons() const;

  private:
    void followSelection();
    void makeEmptyState();
    void handleFindRequests();
    void dropDepartedEntries();

    AppState& state_;
    QStackedLayout* stack_;
    EmptyStateView* empty_ = nullptr; // made the first time nothing is selected
    bool emptyStatePending_ = false;
    ProcessDetailPane* pane_;
};

} // namespace runyard
