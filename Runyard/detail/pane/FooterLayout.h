#pragma once
// The detail footer's arrangement: the statistics on the left and the action buttons on the right of
// one row while both fit; in a narrower pane the buttons move below the statistics, right-aligned,
// and wrap onto further rows, so that every button keeps its whole label at any width the window
// allows. Widgets are placed in the order added; the buttons are those added with `addButton`.
#include <QLayout>
#include <vector>

namespace runyard {

class FooterLayout : public QLayout {
  public:
    explicit FooterLayout(QWidget* parent = nullptr);
    ~FooterLayout() override;

    void setSpacings(int statSpacing, int buttonSpacing, int rowSpacing);
    void addStat(QWidget* widget);
    void addButton(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        bool isButton;
    };
    // Lays out (or only measures, with `apply` false) in `rect`; returns the height used.
    int arrange(const QRect& rect, bool apply);
    int arrangeConst(const QRect& rect) const { return const_cast<FooterLayout*>(this)->arrange(rect, false); }

    std::vector<Entry> items_;
    bool nextIsButton_ = false;
    int statSpacing_ = 16;
    int buttonSpacing_ = 16;
    int rowSpacing_ = 10;
};

} // namespace runyard
