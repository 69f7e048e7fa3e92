#pragma once
// The main window's left column: a header naming the list with a summary of what runs and a button
// that opens the command palette, the list of processes and separators, and under it the "Stop All" /
// "Start All" button and the hint for an empty sidebar.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace runyard {

class AppState;

namespace design {
class ElidedLabel;
} // namespace design

namespace sidebar {
class BulkButton;
class SidebarListView;
} // namespace sidebar

class SidebarView : public QWidget {
    Q_OBJECT

  public:
    // After it is first shown the list takes the focus this much later, unless the user is elsewhere.
    static constexpr int listFocusDelayMs = 200;

    explicit SidebarView(AppState& state, QWidget* parent = nullptr);

    sidebar::SidebarListView* list() const { return list_; }
    // Cut with "…" when the column is too narrow for it; text() is the whole title.
    design::ElidedLabel* headerTitle() const { return title_; }
    QToolButton* paletteButton() const { return paletteButton_; }
    sidebar::BulkButton* bulkButton() const { return bulkButton_; }
    QLabel* emptyHint() const { return hint_; }

    // The header's title: "Commands" and the summary of what runs, drawn in capitals.
    static QString headerText(const std::optional<QString>& summary);
    // Shorter forms of that title for a narrow column, longest first: the memory with fewer digits
    // ("40 MB"), then with a shorter unit ("40M"). None without a memory figure.
    static QStringList shorterHeaderTexts(const std::optional<QString>& summary);
    // Reads the summary again (every 2 s while shown, since memory use is not observed).
    void refreshHeader();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refreshBar();

    AppState& state_;
    design::ElidedLabel* title_;
    QToolButton* paletteButton_;
    sidebar::SidebarListView* list_;
    sidebar::BulkButton* bulkButton_;
    QLabel* hint_;
    QTimer* headerTimer_;
    bool focusQueued_ = false;
};

} // namespace runyard
