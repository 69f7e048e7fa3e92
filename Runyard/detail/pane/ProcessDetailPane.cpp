/*
 * Stacks the parts that show one process and keeps them in step with whichever process is set.
 * setProcess hands the process to header, footer and output view, and renews the connections that
 * keep the find bar and the warning current. The find methods change only the process's
 * OutputSearchState, whose visibility signal leads to updateFindBar, which builds or removes the
 * bar. A key is mapped to an action by keyAction and carried out by perform.
 */
#include "Runyard/detail/pane/ProcessDetailPane.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/TabOrder.h"
#include "Runyard/design/widgets/SeparatorLine.h"
#include "Runyard/detail/find/FindBar.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/pane/DetailFooter.h"
#include "Runyard/detail/pane/DetailHeader.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

ProcessDetailPane::ProcessDetailPane(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    // The pane takes the focus when clicked (its keys then reach it), but it is no Tab stop: it draws no
    // ring of its own, and the output inside it is the stop that shows where the focus is.
    setFocusPolicy(Qt::ClickFocus);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_ = new DetailHeader(state, this);
    layout_->addWidget(header_);
    layout_->addWidget(new design::SeparatorLine(this));
    findDivider_ = new design::SeparatorLine(this);
    findDivider_->hide();
    layout_->addWidget(findDivider_); // the find bar goes above this divider
    output_ = new OutputTextView(state, this);
    layout_->addWidget(output_, 1);
    // Lines of the output scroll away; this stays until the output is saved again.
    outputWarning_ = new QLabel(this);
    outputWarning_->setTextFormat(Qt::PlainText);
    outputWarning_->setWordWrap(true);
    outputWarning_->setContentsMargins(16, 6, 16, 6);
    outputWarning_->setFont(design::systemFont(11));
    design::setTextColor(outputWarning_, design::Color::systemYellow());
    outputWarning_->hide();
    layout_->addWidget(outputWarning_);
    layout_->addWidget(new design::SeparatorLine(this));
    footer_ = new DetailFooter(state, this);
    layout_->addWidget(footer_);
    // Connected once: process_ is read when the signal arrives, so the request clears whichever
    // process is shown then.
    connect(output_, &OutputTextView::clearRequested, this, [this] {
        if (process_) process_->clearOutput();
    });
}

// The QWidget destructor deletes the child widgets after this class's own members, process_ among
// them, are gone. The output view is therefore torn down here, while they still exist.
ProcessDetailPane::~ProcessDetailPane() {
    output_->tearDown();
}

void ProcessDetailPane::setProcess(const RunningProcessPtr& process) {
    if (process == process_) return;
    // Without this, a former process that lives on would still update the bar and the warning of
    // its successor.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    process_ = process;
    // The bar is bound to the old process's search state and cannot be reused. Deleting it empties
    // the QPointer, so updateFindBar below builds a new one if the new process has its search
    // open.
    if (findBar_) delete findBar_.data();
    header_->setProcess(process);
    footer_->setProcess(process);
    output_->showProcess(process);
    if (process) {
        connections_.push_back(connect(&process->searchState(), &OutputSearchState::isSearchVisibleChanged, this,
                                       &ProcessDetailPane::updateFindBar));
        connections_.push_back(connect(process.get(), &RunningProcess::outputNotSavedChanged, this,
                                       &ProcessDetailPane::updateOutputWarning));
    }
    updateFindBar();
    updateOutputWarning();
}

void ProcessDetailPane::updateOutputWarning() {
    const QString text = process_ ? QString::fromStdString(process_->outputNotSaved()) : QString();
    outputWarning_->setText(text);
    outputWarning_->setVisible(!text.isEmpty());
}

void ProcessDetailPane::updateFindBar() {
    const bool visible = process_ && process_->searchState().isSearchVisible();
    if (visible && !findBar_) {
        FindBar::Actions actions{[this] { findNext(); }, [this] { findPrevious(); }, [this] { closeFind(); }};
        // The field is made anew at each opening and takes the focus a moment later.
        findBar_ = new FindBar(process_->searchState(), std::move(actions), this);
        layout_->insertWidget(layout_->indexOf(findDivider_), findBar_);
        // Tab reaches the bar where it stands: after the header's buttons, before the output.
        design::placeTabStopsBefore(findBar_, output_);
        findBar_->focusSoon();
    } else if (!visible && findBar_) {
        // Asked before hiding, because a widget that is hidden loses the focus.
        const bool hadFocus = findBar_->isAncestorOf(QApplication::focusWidget());
        findBar_->hide();
        // The close may come from the bar's own action, with its code still running, so deletion
        // waits for the event loop. Clearing the pointer lets a reopening before then build a new
        // bar.
        findBar_->deleteLater();
        findBar_ = nullptr;
        if (hadFocus) output_->setFocus(Qt::OtherFocusReason);
    }
    findDivider_->setVisible(visible);
}

// With no bar open this only sets the flag, and the state's signal creates the bar. The flag
// belongs to the process, so each process keeps its own open or closed search across switches.
void ProcessDetailPane::openFind() {
    if (!process_) return;
    // An open bar takes the keys again, its query selected so that typing replaces it.
    if (findBar_ && process_->searchState().isSearchVisible()) {
        findBar_->focusField();
        return;
    }
    process_->searchState().setSearchVisible(true);
}

void ProcessDetailPane::findNext() {
    if (process_) process_->searchState().nextMatch();
}

void ProcessDetailPane::findPrevious() {
    if (process_) process_->searchState().previousMatch();
}

void ProcessDetailPane::closeFind() {
    if (!process_) return;
    OutputSearchState& search = process_->searchState();
    // Visibility goes first: the search driver treats a closed bar as a reason to clear, so the
    // changes below schedule no pass. The case and regex options are kept.
    search.setSearchVisible(false);
    search.setSearchText(QString());
    search.setMatches({});
    search.setCurrentMatchIndex(0);
    search.setRegexError(std::nullopt);
}

void ProcessDetailPane::copyRawOutput() {
    QString text;
    if (process_) {
        // A flag rather than a test for empty text, because the first line may itself be empty: an
        // empty line and then "a" must give a newline followed by "a".
        bool first = true;
        for (const OutputLine& line : process_->outputBuffer()) {
            if (!first) text += QLatin1Char('\n');
            first = false;
            text += QString::fromStdString(line.text);
        }
    }
    ui::uiServices().clipboard->setText(text);
}

// Asked by both event and keyPressEvent for one press, so it must stay free of side effects.
DetailKeyAction ProcessDetailPane::keyAction(int key, Qt::KeyboardModifiers modifiers) const {
    if (!process_) return DetailKeyAction::none;
    const OutputSearchState& search = process_->searchState();
    DetailKeyContext context;
    context.findBarOpen = search.isSearchVisible();
    context.hasMatches = !search.matches().empty();
    context.isActive = process_->status().isActive();
    context.hasSelection = output_->hasSelection();
    return detailKeyAction(key, modifiers, context);
}

// Returns false when there is nothing to do, which makes keyPressEvent ignore the key and Qt offer
// it to the parent widget.
bool ProcessDetailPane::perform(DetailKeyAction action) {
    if (!process_) return false;
    switch (action) {
    case DetailKeyAction::none: return false;
    case DetailKeyAction::openFind: openFind(); break;
    case DetailKeyAction::nextMatch: findNext(); break;
    case DetailKeyAction::previousMatch: findPrevious(); break;
    case DetailKeyAction::copyRawOutput: copyRawOutput(); break;
    case DetailKeyAction::interrupt: state_.processManager().sendInterrupt(process_); break;
    case DetailKeyAction::endOfInput: state_.processManager().sendEndOfInput(process_); break;
    }
    return true;
}

bool ProcessDetailPane::event(QEvent* event) {
    // A key the pane acts on is claimed before any window shortcut on the same key, so that one press
    // acts once.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyAction(key->key(), key->modifiers()) != DetailKeyAction::none) {
            // Accepting only claims the key; Qt then delivers it as an ordinary key press, and
            // keyPressEvent performs the action.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ProcessDetailPane::keyPressEvent(QKeyEvent* event) {
    if (perform(keyAction(event->key(), event->modifiers()))) event->accept();
    else event->ignore();
}

} // namespace runyard
