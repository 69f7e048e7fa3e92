#pragma once
// Paints the sidebar's rows: process rows (command icon, status-coloured name, hover buttons),
// separator rows (rules, symbol, label, group button) and the "Ad Hoc" divider. The list tells it
// which row is under the pointer; everything else is read from the row and the application state.
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

#include "Runyard/sidebar/SidebarRowLayout.h"
#include "Runyard/sidebar/SidebarRows.h"

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

class SidebarListModel;

class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    SidebarDelegate(AppState& state, const SidebarListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setHoveredRow(int row) { hoveredRow_ = row; }
    int hoveredRow() const { return hoveredRow_; }
    // The text in the label field of the separator being edited (its place follows the text).
    void setEditingText(const QString& text) { editingText_ = text; }

    // The buttons a row shows now (only the hovered row shows any), and where they are.
    std::vector<HoverButton> buttonsOf(int row) const;
    std::vector<QRect> buttonRectsOf(int row, const QRect& rowRect) const;
    // The label field's place over a separator row being edited, for the typed text.
    QRect editorRect(const SidebarRow& row, const QRect& rowRect, const QString& text) const;

    static int rowHeight(SidebarRow::Kind kind);

    // Painting of one row into `rect`, also used for drag previews.
    void paintProcessRow(QPainter* painter, const QRect& rect, const SidebarRow& row, bool selected,
                         bool active, bool hovered) const;
    void paintSeparatorRow(QPainter* painter, const QRect& rect, const SidebarRow& row, bool selected,
                           bool active, bool hovered) const;
    static void paintDivider(QPainter* painter, const QRect& rect);

  private:
    static void paintSelection(QPainter* painter, const QRect& rect, bool active);
    static void paintButtons(QPainter* painter, const std::vector<HoverButton>& buttons,
                             const std::vector<QRect>& rects, bool onSelection);
    bool separatorShowsSymbol(const SidebarRow& row) const;
    bool isEditing(const SidebarRow& row) const;

    AppState& state_;
    const SidebarListModel& model_;
    int hoveredRow_ = -1;
    QString editingText_;
};

} // namespace runyard::sidebar
