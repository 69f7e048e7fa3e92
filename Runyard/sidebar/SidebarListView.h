#pragma once
// The sidebar's list: rows from the list model painted by the delegate, single selection bound both
// ways to the application state's selected process (kept off separators), the keys, hover buttons and
// the rows' context menus. It owns the two other jobs of the list: dragging rows (SidebarRowDrag, over
// the model's drop rules) and the field in which a separator's label is edited (SeparatorLabelField).
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <optional>

#include "Runyard/sidebar/SeparatorLabelField.h"
#include "Runyard/sidebar/SidebarRowDrag.h"

#include "shared/platform/Uuid.h"

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

class SidebarDelegate;
class SidebarListModel;
class SeparatorLabelEditor;
struct SidebarRow;

class SidebarListView : public QListView {
    Q_OBJECT

  public:
    // A separator's label editor takes the focus this much later, if its separator is still edited.
    static constexpr int labelFocusDelayMs = SeparatorLabelField::focusDelayMs;

    explicit SidebarListView(AppState& state, QWidget* parent = nullptr);

    SidebarListModel& listModel() const { return *model_; }
    SidebarDelegate& delegate() const { return *delegate_; }

    // The row a drag is over (the one showing the drop line), if any.
    const std::optional<platform::Uuid>& dropTargetId() const { return rowDrag_->dropTargetId(); }
    // The drop line's current opacity (it fades in and out).
    qreal dropLineOpacity() const { return rowDrag_->dropLineOpacity(); }


    // The label field, while a separator's label is edited (null otherwise).
    SeparatorLabelEditor* labelEditor() const { return labelField_->editor(); }
    std::optional<platform::Uuid> editedSeparatorId() const { return labelField_->editedSeparatorId(); }

    // Opens the context menu of a row at a global position; returns the menu (it deletes itself when it
    // closes), or null for a row without one.
    QMenu* openContextMenu(int row, const QPoint& globalPos);
    QMenu* lastContextMenu() const { return lastContextMenu_; }

    // The row under a viewport position that can take a drop, or -1.
    int dropRowAt(const QPoint& viewportPos) const;

  signals:
    // A drag of the row with this identifier text is starting.
    void dragStarting(const QString& dragId);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void updateGeometries() override;

  private:
    struct PressedButton {
        int row = -1;
        int button = -1; // its place, left to right
        int kind = -1;   // the HoverButton it was
        platform::Uuid id;
    };

    // Selection.
    void stateSelectionChanged();
    void showStateSelection();
    void rowsRebuilt();

    // Hover and buttons.
    void setHoveredRow(int row);
    void updateHoverFromCursor();
    std::optional<PressedButton> buttonAt(const QPoint& pos) const;
    void pressButton(const PressedButton& pressed);
    void repaintRow(int row);

    AppState& state_;
    SidebarListModel* model_;
    SidebarDelegate* delegate_;

    bool showingStateSelection_ = false;
    bool applyingViewSelection_ = false; // the list is telling the state what the user selected
    bool stateSelectionQueued_ = false;
    std::optional<platform::Uuid> lastSelectedId_;

    std::optional<PressedButton> pressedButton_;
    QPoint pressPos_;
    int dragRow_ = -1;

    SidebarRowDrag* rowDrag_;
    SeparatorLabelField* labelField_ = nullptr; // made once the list shows the state's selection

    QPointer<QMenu> lastContextMenu_;
};

} // namespace runyard::sidebar
