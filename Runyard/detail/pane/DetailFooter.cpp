/*
 * Shows one process's run statistics and turns its state into a row of action buttons. setProcess
 * swaps the watched process: it drops the old signal connections, makes new ones and refreshes
 * both halves once. From then on process signals drive refreshButtons and refreshStats, and a
 * one-second timer also drives refreshStats. A click goes through perform to the ProcessManager or
 * the AppState, and the buttons change when the process reports its new state, not in perform
 * itself. buttons_ pairs each widget with the FooterButton it was built from, so a refresh can
 * tell whether anything differs.
 */
#include "Runyard/detail/pane/DetailFooter.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/engine/output/ByteFormatter.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/detail/pane/FooterLayout.h"

namespace runyard {

DetailFooter::DetailFooter(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* row = new FooterLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    // Between statistics 16, between buttons 16, between stacked rows 10.
    row->setSpacings(16, 16, 10);
    layout_ = row;
    auto makeStat = [&](const QString& title, bool monospacedValue) {
        Stat stat;
        stat.box = new QWidget(this);
        auto* column = new QVBoxLayout(stat.box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        stat.label = new QLabel(title, stat.box);
        stat.label->setFont(design::systemFont(10));
        design::setTextColor(stat.label, design::Color::tertiaryText());
        stat.value = new QLabel(stat.box);
        // Plain text keeps a value from being read as markup.
        stat.value->setTextFormat(Qt::PlainText);
        stat.value->setFont(design::systemFont(11, QFont::Normal, monospacedValue));
        design::setTextColor(stat.value, design::Color::secondaryText());
        column->addWidget(stat.label);
        column->addWidget(stat.value);
        row->addStat(stat.box);
        return stat;
    };
    started_ = makeStat(QStringLiteral("Started"), false);
    uptime_ = makeStat(QStringLiteral("Uptime"), true);
    memory_ = makeStat(QStringLiteral("Memory"), false);

    // The uptime advances once a second.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &DetailFooter::refreshStats);
}

// A null process stops the clock and removes the buttons; the statistics keep their last texts, as
// refreshStats returns early.
void DetailFooter::setProcess(const RunningProcessPtr& process) {
    // Without this the previous process would go on triggering refreshes here, and setting the
    // same process twice would double them.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    process_ = process;
    if (process) {
        // These three signals match the three arguments footerButtons takes, so a new argument
        // there needs its signal here.
        for (auto signal : {&RunningProcess::statusChanged, &RunningProcess::isAdHocChanged,
                            &RunningProcess::hasStartedThisSessionChanged})
            connections_.push_back(connect(process.get(), signal, this, &DetailFooter::refreshButtons));
        for (auto signal : {&RunningProcess::statusChanged, &RunningProcess::startedAtChanged,
                            &RunningProcess::endedAtChanged, &RunningProcess::memoryUsageBytesChanged,
                            &RunningProcess::hasStartedThisSessionChanged})
            connections_.push_back(connect(process.get(), signal, this, &DetailFooter::refreshStats));
        // The clock runs while a process is set, whatever its status.
        clock_.start();
    } else {
        clock_.stop();
    }
    refreshButtons();
    refreshStats();
}

void DetailFooter::refreshStats() {
    if (!process_) return;
    started_.value->setText(process_->startedAtText());
    uptime_.value->setText(QString::fromStdString(RunningProcess::formatUptime(process_->uptime())));
    // A reading of 0 hides the box as well, and FooterLayout then gives its room to the rest.
    const bool showMemory = process_->status().isActive() && process_->memoryUsageBytes() != 0;
    memory_.box->setVisible(showMemory);
    if (showMemory) memory_.value->setText(QString::fromStdString(ByteFormatter::memoryString(process_->memoryUsageBytes())));
}

void DetailFooter::refreshButtons() {
    const std::vector<FooterButton> wanted =
        process_ ? footerButtons(process_->status(), process_->isAdHoc(), process_->hasStartedThisSession())
                 : std::vector<FooterButton>{};
    // Equal lists keep their widgets: a rebuild on each signal would lose keyboard focus or a
    // press in progress. The comparison covers action, title, style and glyph, in order.
    bool same = wanted.size() == buttons_.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = wanted[i] == buttons_[i].first;
    if (same) return;
    for (auto& [button, widget] : buttons_) {
        // The widget may be the one whose click led here, if its action changed the status at
        // once. deleteLater keeps it alive until control is back in the event loop, and hide takes
        // it off the screen meanwhile.
        layout_->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    buttons_.clear();
    for (const FooterButton& button : wanted) {
        const design::ButtonKind kind = button.style == FooterButton::Style::primary     ? design::ButtonKind::primary
                                        : button.style == FooterButton::Style::secondary ? design::ButtonKind::secondary
                                                                                         : design::ButtonKind::danger;
        auto* widget = new design::StyledButton(kind, button.title, this);
        if (!button.glyph.isEmpty()) widget->setGlyph(button.glyph);
        // Copied for the lambda, because `button` refers into the local list, which is gone by the
        // time of a click.
        const auto action = button.action;
        connect(widget, &QAbstractButton::clicked, this, [this, action] { perform(action); });
        layout_->addButton(widget);
        buttons_.emplace_back(button, widget);
    }
}

std::vector<QAbstractButton*> DetailFooter::buttons() const {
    std::vector<QAbstractButton*> list;
    for (const auto& [button, widget] : buttons_)
        list.push_back(widget);
    return list;
}

std::vector<QString> DetailFooter::buttonTitles() const {
    std::vector<QString> titles;
    for (const auto& [button, widget] : buttons_)
        titles.push_back(button.title);
    return titles;
}

std::vector<std::pair<QString, QString>> DetailFooter::stats() const {
    std::vector<std::pair<QString, QString>> list;
    // isHidden tells of the box itself, so a box still counts while the whole footer is not on
    // screen.
    for (const Stat* stat : {&started_, &uptime_, &memory_})
        if (!stat->box->isHidden()) list.emplace_back(stat->label->text(), stat->value->text());
    return list;
}

void DetailFooter::perform(FooterButton::Action action) {
    if (!process_) return;
    // A copy of the pointer: if the action leads to setProcess, process_ changes but the rest of
    // this call still works on the process that was clicked.
    const RunningProcessPtr process = process_;
    ProcessManager& manager = state_.processManager();
    // There is no default case, so a new Action does nothing here until it gets its own.
    switch (action) {
    case FooterButton::Action::forceStop: manager.forceStop(process); break;
    case FooterButton::Action::restartRunning: manager.restartRunning(process); break;
    case FooterButton::Action::stop: manager.stop(process); break;
    case FooterButton::Action::restart: manager.restart(process); break;
    case FooterButton::Action::cancelRestart: manager.cancelAutoRestart(process); break;
    case FooterButton::Action::saveAsCommand: {
        // A new, unsaved command from the ad-hoc run; its history entries go at once.
        CommandConfig command;
        command.name.clear();
        command.command = process->commandText();
        command.workingDirectory = process->workingDirectory();
        command.autoRestart = false;
        command.restartDelaySeconds = 5;
        command.sortOrder = 0;
        // The editor gets the process's id along with the draft, while the history is cleared by
        // command text and working directory, so entries are matched by those two values.
        state_.showEditorForAdHocCommand(command, process->id());
        state_.forgetAdHocCommand(process->commandText(), process->workingDirectory());
        break;
    }
    }
}

} // namespace runyard
