#pragma once
// Fusion with the app's own drawing of the controls whose Fusion look hides their state on the dark
// palette: check boxes and radio buttons (a visible box when off, an accent fill when on), the
// keyboard focus ring (accent blue), menu dividers, and disabled text drawn flat instead of engraved.
#include <QProxyStyle>

namespace runyard::design {

class RunyardStyle : public QProxyStyle {
    Q_OBJECT
  public:
    RunyardStyle();

    // The width of the focus ring, and how far it stands outside the control it surrounds.
    static constexpr int focusRingWidth = 2;
    static constexpr int focusRingMargin = 3;
    // The outline of an unchecked box: at least 3:1 against the window and control backgrounds.
    static QColor indicatorOutline();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace runyard::design
