#pragma once
// The palette's search bar: the magnifying glass, the search field (which hands the palette's keys to
// the palette before its own editing sees them) and the close button.
#include <QWidget>

#include "Runyard/design/widgets/RoutedLineEdit.h"

class QToolButton;

namespace runyard::palette {

class PaletteSearchBar : public QWidget {
    Q_OBJECT
  public:
    explicit PaletteSearchBar(QWidget* parent = nullptr);

    design::RoutedLineEdit* field() const { return field_; }
    QToolButton* closeButton() const { return closeButton_; }

  signals:
    void closeRequested();

  private:
    design::RoutedLineEdit* field_;
    QToolButton* closeButton_;
};

} // namespace runyard::palette
