#pragma once
// The top of the detail pane: the command's icon, the process's name, its status badge and detected
// links, and the command line.
#include <QWidget>
#include <optional>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class AppState;
class DetectedLinksView;
namespace design {
class CommandIcon;
class ElidedLabel;
class StatusBadge;
} // namespace design

class DetailHeader : public QWidget {
    Q_OBJECT
  public:
    DetailHeader(AppState& state, QWidget* parent = nullptr);

    void setProcess(const RunningProcessPtr& process);

    // The icon type in effect: the linked saved command's choice when the command still exists,
    // else the process's own.
    static std::optional<std::string> effectiveIconType(const AppState& state, const RunningProcess& process);

    design::ElidedLabel* nameLabel() const { return name_; }
    design::StatusBadge* badge() const { return badge_; }
    DetectedLinksView* links() const { return links_; }
    design::ElidedLabel* commandLabel() const { return command_; }
    design::CommandIcon* icon() const { return icon_; }

  private:
    void refresh();

    AppState& state_;
    RunningProcessPtr process_;
    std::vector<QMetaObject::Connection> connections_;
    design::CommandIcon* icon_;
    design::ElidedLabel* name_; // cut with "…" when the pane is narrow
    design::StatusBadge* badge_;
    DetectedLinksView* links_;
    design::ElidedLabel* command_;
};

} // namespace runyard
