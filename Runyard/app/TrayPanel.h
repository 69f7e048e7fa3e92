#pragma once
// The panel that drops down from the tray icon: the saved commands of the sidebar under their
// sections, each with its status, icon, memory and one start, stop or cancel button; a click on a
// row shows that command in the main window. Its footer opens the main window or the settings, or
// quits. Built when opened and destroyed when closed. The rows are painted by one widget, so a long
// list costs no widget per row and a status change repaints one row.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Runyard/engine/state/SidebarItems.h"

class QLabel;
class QScrollArea;

namespace runyard {

class AppState;

struct TrayPanelActions {
    std::function<void(const RunningProcessPtr&)> reveal; // select it and show the main window
    std::function<void()> showMainWindow;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

class TrayPanelList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int sectionHeight = 24;
    static constexpr int commandHeight = 39;
    static constexpr int buttonSize = 22;

    enum class Control { none, start, stop, cancelRestart, spinner };

    TrayPanelList(AppState& state, std::function<void(const RunningProcessPtr&)> reveal, QWidget* parent = nullptr);

    int rowCount() const { return int(rows_.size()); }
    const ProcessMenuBarItem& item(int row) const { return rows_[size_t(row)].item; }
    QRect rowRect(int row) const;
    QRect buttonRect(int row) const;
    int rowAt(const QPoint& point) const;
    // What the row's button does now.
    Control control(int row) const;
    // The status line under the name: the status, and the memory while active.
    QString statusLine(int row) const;
    QString tooltipAt(const QPoint& point) const;
    // Presses the row's button, or reveals the row's command.
    void pressButton(int row);
    void reveal(int row);
    // Row repaints asked for since the list was built (a status change asks for one row).
    int rowRepaints() const { return rowRepaints_; }

    QSize sizeHint() const override;

  signals:
    void rowsChanged();
    void summaryChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Row {
        ProcessMenuBarItem item;
        int top = 0;
        int height = 0;
    };
    void rebuild();
    void repaintRow(int row);
    void updateSpinner();
    std::optional<QString> iconTypeOf(const RunningProcess& entry) const;

    AppState& state_;
    std::function<void(const RunningProcessPtr&)> reveal_;
    std::vector<Row> rows_;
    std::vector<QMetaObject::Connection> entryConnections_;
    int hovered_ = -1;
    int pressed_ = -1;
    bool pressedButton_ = false;
    int rowRepaints_ = 0;
    int spinnerAngle_ = 0;
    QTimer spinner_;
};

class TrayPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int panelWidth = 320;
    static constexpr int scrollHeight = 420;
    static constexpr int rowsWithoutScrolling = 12;

    TrayPanel(AppState& state, TrayPanelActions actions, QWidget* parent = nullptr);

    TrayPanelList* list() const { return list_; }
    // "N running", empty while nothing runs.
    QString headerCount() const;
    bool isScrolling() const;
    bool showsEmptyText() const;
    // Places the panel under (or above) the tray icon's area, on its screen.
    void placeNear(const QRect& anchor);

    // The footer's actions: each closes the panel first.
    void showMainWindow();
    void openSettings();
    void quit();

  private:
    void layoutRows();

    AppState& state_;
    TrayPanelActions actions_;
    QLabel* count_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TrayPanelList* list_ = nullptr;
    QWidget* listHolder_ = nullptr;
};

} // namespace runyard
