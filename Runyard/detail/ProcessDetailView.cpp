/*
 * Keeps one detail pane and, once needed, one empty state in a stack, and shows whichever fits the
 * current selection. Signals of the application state drive it: selection and list changes lead to
 * followSelection, the find flags to handleFindRequests. The pane holds the process shown, and the
 * read accessors ask the pane or its parts instead of keeping copies.
 */
#include "Runyard/detail/ProcessDetailView.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QWindow>
#include <unordered_set>

#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/pane/DetailFooter.h"
#include "Runyard/detail/pane/EmptyStateView.h"
#include "Runyard/detail/pane/ProcessDetailPane.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard {

ProcessDetailView::ProcessDetailView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    pane_ = new ProcessDetailPane(state, this);
    stack_->addWidget(pane_);

    connect(&state_, &AppState::selectedProcessIdChanged, this, &ProcessDetailView::followSelection);
    connect(&state_, &AppState::runningProcessesChanged, this, [this] {
        dropDepartedEntries();
        followSelection();
    });
    connect(&state_, &AppState::shouldOpenOutputSearchChanged, this, &ProcessDetailView::handleFindRequests);
    connect(&state_, &AppState::shouldFindNextChanged, this, &ProcessDetailView::handleFindRequests);
    connect(&state_, &AppState::shouldFindPreviousChanged, this, &ProcessDetailView::handleFindRequests);
    // The signals only report later changes, so a selection or find request already in the state
    // is picked up here. Both calls need the pane to exist.
    followSelection();
    handleFindRequests();
}

ProcessDetailView::~ProcessDetailView() = default;

void ProcessDetailView::followSelection() {
    const RunningProcessPtr selected = state_.selectedProcess();
    // Must be read before setProcess replaces the pane's process. It is true only when going from
    // no process to one; switching from one process to another leaves the focus alone.
    const bool appearing = selected && !pane_->process();
    pane_->setProcess(selected);
    if (!selected && !empty_) {
        // Before the window is first on screen (at launch the selection comes with the restored
        // session a moment later) the empty state is only made if it is still wanted then.
        const QWindow* shown = window()->windowHandle();
        if (!shown || !shown->isExposed()) {
            // Several calls before the window is exposed share one queued check. That check clears
            // the flag first, then makes the empty state if there is still no selection, so the
            // followSelection after it goes straight to choosing the page.
            if (!emptyStatePending_) {
                emptyStatePending_ = true;
                QTimer::singleShot(0, this, [this] {
                    emptyStatePending_ = false;
                    if (!state_.selectedProcess()) makeEmptyState();
                    followSelection();
                });
            }
            stack_->setCurrentWidget(pane_);
            return;
        }
        makeEmptyState();
    }
    // With no selection, empty_ has been made by now. The cast gives both branches a common
    // pointer type.
    stack_->setCurrentWidget(selected ? static_cast<QWidget*>(pane_) : empty_);
    if (appearing) {
        // A text field elsewhere that still holds the keyboard focus gives it up to the pane.
        QTimer::singleShot(focusDelay, this, [this] {
            // The selection, visibility and focus can all change during the delay, so they are
            // checked when the timer fires. Only a line edit in this window and outside the pane
            // loses the focus; one inside the pane, or any other kind of widget, keeps it.
            if (!pane_->process() || !isVisible()) return;
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (field && window()->isAncestorOf(field) && !pane_->isAncestorOf(field)) pane_->setFocus();
        });
    }
}

void ProcessDetailView::makeEmptyState() {
    if (empty_) return;
    empty_ = new EmptyStateView(state_, this);
    stack_->addWidget(empty_);
}

void ProcessDetailView::handleFindRequests() {
    // Each request acts once and is put back to false, also when no process is shown.
    if (state_.shouldOpenOutputSearch()) {
        pane_->openFind();
        state_.setShouldOpenOutputSearch(false);
    }
    if (state_.shouldFindNext()) {
        // Stepping needs a process whose search is visible. Otherwise the request is dropped, not
        // saved until the search opens.
        if (auto process = pane_->process(); process && process->searchState().isSearchVisible()) pane_->findNext();
        state_.setShouldFindNext(false);
    }
    if (state_.shouldFindPrevious()) {
        if (auto process = pane_->process(); process && process->searchState().isSearchVisible())
            pane_->findPrevious();
        state_.setShouldFindPrevious(false);
    }
}

void ProcessDetailView::dropDepartedEntries() {
    // The cached text of an entry that left the list (dismissed, reloaded) would never be shown again.
    std::unordered_set<platform::Uuid> live;
    for (const RunningProcessPtr& process : state_.runningProcesses())
        live.insert(process->id());
    // The cache is keyed by process id. Erasing invalidates the iterator, so the loop goes on from
    // the one erase returns: with A, B and C cached and A and C live, B is removed and C is looked
    // at next.
    auto& entries = state_.outputTextCache().entries();
    for (auto it = entries.begin(); it != entries.end();) {
        if (live.count(it->first)) ++it;
        else it = entries.erase(it);
    }
}

bool ProcessDetailView::isShowingEmptyState() const {
    // Once made, the empty state stays in the stack behind the pane, so its existence alone
    // doesn't mean it is shown.
    return empty_ && stack_->currentWidget() == empty_;
}

RunningProcessPtr ProcessDetailView::process() const {
    return pane_->process();
}

OutputTextView* ProcessDetailView::output() const {
    return pane_->output();
}

DetailFooter* ProcessDetailView::footer() const {
    return pane_->footer();
}

FindBar* ProcessDetailView::findBar() const {
    return pane_->findBar();
}

QString ProcessDetailView::displayedText() const {
    return output()->displayedText();
}

qint64 ProcessDetailView::lineCount() const {
    return output()->lineCount();
}

qint64 ProcessDetailView::topLine() const {
    return output()->topLine();
}

bool ProcessDetailView::isFollowing() const {
    return output()->isFollowing();
}

std::vector<QString> ProcessDetailView::footerButtons() const {
    return footer()->buttonTitles();
}

} // namespace runyard
