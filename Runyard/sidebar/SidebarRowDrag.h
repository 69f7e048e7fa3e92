#pragma once
// Dragging rows of the sidebar's list: starts a row's drag (the payload from the list model, a preview
// of the row), follows a drag over the list with the drop-target line (fading in and out) and scrolls
// near the list's edges, and hands a drop to the model, whose rules decide it; while the drag moves it
// takes the drag only where the model would take the drop, so the pointer shows what a drop will do. It touches the list's
// viewport (repaints, scrolling) and reads the model; it changes the stored order only through the
// model's drop, and never the selection.
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVariantAnimation>
#include <optional>

#include "shared/platform/Uuid.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QListView;

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

class SidebarListModel;

class SidebarRowDrag : public QObject {
    Q_OBJECT

  public:
    SidebarRowDrag(AppState& state, QListView& list, SidebarListModel& model);

    // Starts the drag of a row (not of the divider); returns once the drag has ended.
    void start(int row);
    // The row under a viewport position that can take a drop, or -1.
    int dropRowAt(const QPoint& viewportPos) const;

    // The list's drag events.
    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave(QDragLeaveEvent* event);
    void drop(QDropEvent* event);

    // The row a drag is over (the one showing the drop line), if any.
    const std::optional<platform::Uuid>& dropTargetId() const { return dropTargetId_; }
    // The drop line's current opacity (it fades in and out).
    qreal dropLineOpacity() const { return dropLineOpacity_; }
    // Draws the drop line over the list's rows (called after the list painted them).
    void paintDropLine();

  signals:
    // A drag of the row with this identifier text is starting.
    void starting(const QString& dragId);

  private:
    // The model index a drop on the row (-1: none) lands on.
    QModelIndex dropParent(int row) const;
    void overRow(int row);
    void leftRow();
    void setDropTarget(const std::optional<platform::Uuid>& id);
    QRect dropLineRect() const;
    void autoScroll(const QPoint& pos);

    AppState& state_;
    QListView& list_;
    SidebarListModel& model_;
    std::optional<platform::Uuid> dropTargetId_;
    std::optional<platform::Uuid> dropLineId_; // the row whose line is drawn (also while it fades out)
    std::optional<platform::Uuid> dragOverId_; // the row the drag is over now
    qreal dropLineOpacity_ = 0;
    QVariantAnimation dropLineFade_;
};

} // namespace runyard::sidebar
