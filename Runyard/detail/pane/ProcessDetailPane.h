#pragma once
// The detail of one process: header, the find bar while it is open, the live output, the warning that
// its output cannot be saved while that lasts, and the footer.
// The same pane shows whichever process is selected; the output view keeps each process's text in
// the application state's cache, so switching shows it at once. Handles the pane's keys.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "Runyard/detail/find/FindBar.h"
#include "Runyard/detail/pane/DetailActions.h"
#include "Runyard/engine/supervision/RunningProcess.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace runyard {

class AppState;
class DetailFooter;
class DetailHeader;
class OutputTextView;

class ProcessDetailPane : public QWidget {
    Q_OBJECT
  public:
    explicit ProcessDetailPane(AppState& state, QWidget* parent = nullptr);
    ~ProcessDetailPane() override;

    void setProcess(const RunningProcessPtr& process);
    RunningProcessPtr process() const { return process_; }

    // The find operations of the menu's requests and the keys.
    void openFind();
    void findNext();
    void findPrevious();
    void closeFind();
    // Copies the raw buffered lines, escape sequences included.
    void copyRawOutput();

    DetailHeader* header() const { return header_; }
    DetailFooter* footer() const { return footer_; }
    OutputTextView* output() const { return output_; }
    // The warning that the process's output cannot be saved, shown above the footer while that lasts.
    QLabel* outputWarning() const { return outputWarning_; }
    FindBar* findBar() const { return findBar_; }

    // What a key press means here now.
    DetailKeyAction keyAction(int key, Qt::KeyboardModifiers modifiers) const;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void updateFindBar();
    void updateOutputWarning();
    bool perform(DetailKeyAction action);

    AppState& state_;
    RunningProcessPtr process_;
    std::vector<QMetaObject::Connection> connections_;
    QVBoxLayout* layout_;
    DetailHeader* header_;
    QWidget* findDivider_;
    QPointer<FindBar> findBar_;
    OutputTextView* output_;
    QLabel* outputWarning_;
    DetailFooter* footer_;
};

} // namespace runyard
