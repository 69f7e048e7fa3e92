#pragma once
// Small helpers for checking what a widget or a paint function drew.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace runyard::testing {

// The widget drawn over an opaque background of `background`, as an image (device pixel ratio 1).
inline QImage grabOver(QWidget& widget, const QColor& background) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, background);
    host.setPalette(palette);
    widget.setParent(&host);
    widget.adjustSize();
    widget.move(0, 0);
    host.resize(widget.size());
    QImage image = host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    widget.setParent(nullptr);
    return image;
}

// What `draw` paints into a transparent square of `side` pixels.
inline QImage paintInto(int side, const std::function<void(QPainter&)>& draw, int height = -1) {
    QImage image(side, height < 0 ? side : height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Whether any pixel is within `tolerance` per channel of `color` (alpha ignored unless opaque).
inline bool contains(const QImage& image, const QColor& color, int tolerance = 2) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 250) continue;
            if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance)
                return true;
        }
    return false;
}

inline int countOpaque(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) ++count;
    return count;
}

// `top` at `opacity` over the opaque `bottom`.
inline QColor blend(const QColor& top, qreal opacity, const QColor& bottom) {
    auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The WCAG contrast ratio of two opaque colours (1 to 21).
inline double contrastRatio(const QColor& a, const QColor& b) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast ratio between `background` and any pixel of `image` inside `area`.
inline double highestContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    return best;
}

// What a text drawn in `area` of `grabbed` reads against: the background is the colour most of the
// area's pixels have, `drawn` the contrast of the pixel most distinct from it (the text's own colour
// where a stroke covers a whole pixel). `text` and `ratio` are the colour meant for the text and its
// contrast, when known.
struct TextContrast {
    QColor text, background;
    double ratio = 1, drawn = 1;
};
inline TextContrast drawnContrast(const QImage& grabbed, const QRect& area) {
    TextContrast result;
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(grabbed.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[grabbed.pixel(x, y)];
    QRgb most = 0;
    int mostCount = -1;
    for (const auto& [rgb, count] : counts)
        if (count > mostCount) {
            most = rgb;
            mostCount = count;
        }
    result.background = QColor::fromRgb(most);
    result.drawn = highestContrast(grabbed, area, result.background);
    return result;
}

// The same for a text drawn by `widget`, as grabbed from `root` (which holds it), with the text's
// colour from the widget's palette.
inline TextContrast textContrast(QWidget& root, const QImage& grabbed, const QWidget* widget,
                                 QPalette::ColorRole role = QPalette::WindowText) {
    TextContrast result = drawnContrast(grabbed, QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size()));
    result.text = widget->palette().color(QPalette::Active, role);
    result.ratio = contrastRatio(result.text, result.background);
    return result;
}

} // namespace runyard::testing
