#pragma once
// Custom-painted push buttons of the app's three styles: the label (and an optional glyph before it)
// padded 12 by 6 in a rounded rectangle of radius 6, drawn at opacity 0.8 while pressed.
//   Primary: accent blue fill, white label. Secondary: control background, primary label, separator
//   outline. Danger: no fill, red label, red outline.
#include <QAbstractButton>
#include <QColor>
#include <QString>

class QPainter;

namespace runyard::design {

// The width a label takes, rounded up to whole pixels (sizes built from it never cut the text).
int textWidth(const QString& text, const QFont& font);

enum class ButtonKind { primary, secondary, danger };

class StyledButton : public QAbstractButton {
    Q_OBJECT
  public:
    StyledButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);

    ButtonKind kind() const { return kind_; }
    // A glyph drawn before the label in the label's colour; empty for none.
    void setGlyph(const QString& symbolName);
    QString glyph() const { return glyph_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a button of `kind` into `rect` (for delegates).
    static void paint(QPainter* painter, const QRect& rect, ButtonKind kind, const QString& text,
                      const QString& glyph, bool pressed, bool enabled, const QFont& font);
    static QSize sizeFor(const QString& text, const QString& glyph, const QFont& font);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ButtonKind kind_;
    QString glyph_;
};

class PrimaryButton : public StyledButton {
    Q_OBJECT
  public:
    explicit PrimaryButton(const QString& text = {}, QWidget* parent = nullptr)
        : StyledButton(ButtonKind::primary, text, parent) {}
};

class SecondaryButton : public StyledButton {
    Q_OBJECT
  public:
    explicit SecondaryButton(const QString& text = {}, QWidget* parent = nullptr)
        : StyledButton(ButtonKind::secondary, text, parent) {}
};

class DangerButton : public StyledButton {
    Q_OBJECT
  public:
    explicit DangerButton(const QString& text = {}, QWidget* parent = nullptr)
        : StyledButton(ButtonKind::danger, text, parent) {}
};

} // namespace runyard::design
