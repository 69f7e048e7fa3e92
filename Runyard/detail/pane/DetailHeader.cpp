/*
 * Lays out the icon, name, badge, links and command line, and fills them from the process being
 * shown. setProcess moves the signal connections to the new process and calls refresh, which
 * rereads everything at once whichever signal came. The icon depends on the saved commands too, so
 * the header also listens to the AppState for as long as it lives.
 */
#include "Runyard/detail/pane/DetailHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/design/widgets/StatusBadge.h"
#include "Runyard/detail/pane/DetectedLinksView.h"
#include "Runyard/design/widgets/ElidedLabel.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard {

DetailHeader::DetailHeader(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    icon_ = new design::CommandIcon(QString(), std::nullopt, 20, this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    name_ = new design::ElidedLabel(this);
    name_->setFont(design::systemFont(13, QFont::DemiBold));
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // its own width while it fits
    titleRow->addWidget(name_, 0, Qt::AlignVCenter);
    badge_ = new design::StatusBadge(ProcessStatus::stopped(), this);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    links_ = new DetectedLinksView(this);
    titleRow->addWidget(links_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the badge and links stay next to a short name instead
    // of drifting to the right edge.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    command_ = new design::ElidedLabel(this);
    command_->setObjectName(QStringLiteral("detailCommand"));
    command_->setFont(design::Font::commandText());
    command_->setColor(design::Color::secondaryText());
    column->addWidget(command_);
    row->addLayout(column, 1);
    // Kept out of connections_, so it survives a change of process. It is needed because editing a
    // saved command's icon alters the list in the AppState, which the process's own signals need
    // not report.
    connect(&state_, &AppState::savedCommandsChanged, this, &DetailHeader::refresh);
}

std::optional<std::string> DetailHeader::effectiveIconType(const AppState& state, const RunningProcess& process) {
    // A found command decides even when its icon type is unset: the result is then nullopt and the
    // process's own type is not consulted. The process's type counts when there is no linked id or
    // the id matches no saved command, as after a deletion.
    if (const auto& configId = process.commandConfigId()) {
        for (const CommandConfig& command : state.savedCommands())
            if (command.id == *configId) return command.customIconType;
    }
    return process.customIconType();
}

void DetailHeader::setProcess(const RunningProcessPtr& process) {
    // Old connections go first, or the former process would keep causing refreshes of the new one.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    process_ = process;
    if (process) {
        for (auto signal : {&RunningProcess::displayNameChanged, &RunningProcess::statusChanged,
                            &RunningProcess::detectedURLsChanged, &RunningProcess::customIconTypeChanged,
                            &RunningProcess::commandConfigIdChanged})
            connections_.push_back(connect(process.get(), signal, this, &DetailHeader::refresh));
    }
    refresh();
}

void DetailHeader::refresh() {
    // A null process leaves the last contents in place; savedCommandsChanged can also arrive
    // before a process was ever set.
    if (!process_) return;
    const auto iconType = effectiveIconType(state_, *process_);
    icon_->setCommand(QString::fromStdString(process_->commandText()),
                      iconType ? std::optional(QString::fromStdString(*iconType)) : std::nullopt);
    name_->setText(QString::fromStdString(process_->displayName()));
    badge_->setStatus(process_->status());
    links_->setUrls(process_->detectedURLs());
    command_->setText(QString::fromStdString(process_->commandText()));
}

} // namespace runyard
