#pragma once
// The command palette: an overlay over its host that dims it and holds the card with the search bar,
// the results and the "Create New Command" footer. It is made fresh for each opening; closing it
// (Escape, the close button, a click on the dimmed area, every run, edit and create action, or the
// state's flag turning false) clears the state's flag and query and removes it with deleteLater().
//
// Actions always act on the lists as the state holds them at that moment; the palette keeps no copy.
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "Runyard/palette/PaletteListModel.h"

class QListView;
class QMenu;
class QTimer;

namespace runyard {
class AppState;
}

namespace runyard::design {
class RoutedLineEdit;
}

namespace runyard::palette {

class PaletteSearchBar;
class PaletteFooterButton;

class CommandPaletteView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int cardWidth = 550;
    static constexpr int cardTop = 80;
    static constexpr int maximumResultsHeight = 400;
    static constexpr int cardMargin = 16; // the least room between the card and the window's edges

    CommandPaletteView(AppState& state, QWidget* host);
    ~CommandPaletteView() override;

    // The palette's own view state.
    QString searchText() const;
    int selectedIndex() const { return model_->selectedIndex(); }

    // Parts, for the window and for tests.
    QWidget* card() const { return card_; }
    design::RoutedLineEdit* searchField() const;
    PaletteSearchBar* searchBar() const { return searchBar_; }
    QListView* resultsList() const { return list_; }
    PaletteFooterButton* footerButton() const { return footer_; }
    PaletteListModel& model() const { return *model_; }
    // The context menu of a model row (none for headers and the empty state); the caller owns it.
    QMenu* contextMenuForRow(int modelRow);
    // Relative times are measured against this clock.
    void setClock(Clock clock);

    // The palette's operations.
    void closePalette();
    void moveSelectionUp();
    void moveSelectionDown();
    void executeSelected();
    void editSelected();
    void deleteSelected();
    void runTypedCommand();
    void createNewCommand();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    PaletteResults currentResults() const;
    bool routeKey(int key, Qt::KeyboardModifiers modifiers);
    void setSelectedIndex(int index);
    void searchTextEdited(const QString& text);
    void layoutCard();
    void scrollToSelection();
    void animateScroll();
    void rowClicked(const QModelIndex& index);
    void updateHoverCursor(const QPoint& viewportPosition);
    void focusSearchField();

    void runSaved(const CommandConfig& command);
    void editSaved(const CommandConfig& command);
    void runHistory(const AdHocHistoryEntry& entry);
    void saveHistoryEntryAsCommand(const AdHocHistoryEntry& entry);

    AppState& state_;
    QPointer<QWidget> host_;
    PaletteListModel* model_;
    QWidget* card_;
    PaletteSearchBar* searchBar_;
    QListView* list_;
    PaletteFooterButton* footer_;
    bool isSearchFocused_ = false;
    bool closing_ = false;

    // Scroll animation: ease-out over 0.1 s from `scrollFrom_` to `scrollTo_`.
    QTimer* scrollTimer_;
    QElapsedTimer scrollClock_;
    int scrollFrom_ = 0;
    int scrollTo_ = 0;

    QPixmap shadow_;
    QSize shadowSize_;
};

} // namespace runyard::palette

namespace runyard {
using palette::CommandPaletteView;
}
