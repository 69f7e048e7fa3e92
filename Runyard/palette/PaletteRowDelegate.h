#pragma once
// Paints the palette's rows (section headers, run row, saved command rows, history rows, empty state)
// from the list model; only the rows the list asks for, which are the visible ones.
#include <QRect>
#include <QStyledItemDelegate>

namespace runyard::palette {

class PaletteListModel;
struct PaletteItem;

class PaletteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    PaletteRowDelegate(const PaletteListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The background of a highlighted row: the selected-content colour for saved commands, the accent
    // colour at opacity 0.2 for the run row and history rows.
    static QColor highlightColor(const PaletteItem& item);
    // The rectangle of a saved row's action label ("Run"/"Select") within the row.
    static QRect actionLabelRect(const QRect& row, const QString& label);

  private:
    void paintHeader(QPainter* painter, const QRect& rect, const QString& title, int count) const;
    void paintRunRow(QPainter* painter, const QRect& rect, bool selected) const;
    void paintSavedRow(QPainter* painter, const QRect& rect, const PaletteItem& item, bool selected) const;
    void paintHistoryRow(QPainter* painter, const QRect& rect, const PaletteItem& item, bool selected) const;
    void paintEmptyState(QPainter* painter, const QRect& rect) const;

    const PaletteListModel& model_;
};

} // namespace runyard::palette
