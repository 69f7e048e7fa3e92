#pragma once
// The strip between the detail header and the output while the user searches the output: the query
// field, the match counter or the error, the case and regular-expression toggles, previous, next and
// close. It keeps no state of its own: everything comes from the process's OutputSearchState.
#include <QWidget>
#include <functional>

class QLabel;

namespace runyard {

class OutputSearchState;

namespace design {
class RoutedLineEdit;
class SearchToggleButton;
class SearchNavButton;
} // namespace design

class FindBar : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void()> dismiss;
    };
    static constexpr int focusDelay = 100; // ms after opening before the field takes the focus

    FindBar(OutputSearchState& state, Actions actions, QWidget* parent = nullptr);

    design::RoutedLineEdit* field() const { return field_; }
    QLabel* statusLabel() const { return status_; }
    design::SearchToggleButton* caseToggle() const { return caseToggle_; }
    design::SearchToggleButton* regexToggle() const { return regexToggle_; }
    design::SearchNavButton* nextButton() const { return next_; }
    design::SearchNavButton* closeButton() const { return close_; }

    // Asks for the keyboard focus a moment after the bar opened.
    void focusSoon();
    // Gives the field the focus now, its text selected.
    void focusField();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    OutputSearchState& state_;
    Actions actions_;
    design::RoutedLineEdit* field_;
    QLabel* status_;
    design::SearchToggleButton* caseToggle_;
    design::SearchToggleButton* regexToggle_;
    design::SearchNavButton* previous_;
    design::SearchNavButton* next_;
    design::SearchNavButton* close_;
};

} // namespace runyard
