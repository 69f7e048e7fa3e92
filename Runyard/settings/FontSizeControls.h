#pragma once
// The output font size: a number field (any size from 1 to 72, in the user's locale) and, separate
// from it, a stepper that moves within 8–24.
#include <QLocale>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

namespace runyard {

inline constexpr double stepperMinimumFontSize = 8;
inline constexpr double stepperMaximumFontSize = 24;

// The size typed in the field, when it is a number from 1 to 72 in `locale`; none otherwise.
std::optional<double> parseFontSize(const QString& text, const QLocale& locale);
// The stepper's next value from `size`: one up or down, kept within 8–24.
double steppedFontSize(double size, bool up);

class FontSizeControls : public QWidget {
    Q_OBJECT
  public:
    explicit FontSizeControls(double size, QWidget* parent = nullptr);
    double size() const { return size_; }
    QLineEdit* field() const { return field_; }

  signals:
    // Each change, from either control.
    void sizeChanged(double size);

  private:
    void setSize(double size, bool updateField);
    void updateStepper();

    double size_;
    QLineEdit* field_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace runyard
