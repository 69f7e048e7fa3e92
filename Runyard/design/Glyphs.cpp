/*
 * Turns SVG symbols into tinted pixmaps and icons. Drawing, whether through paintGlyph or the icon
 * engine behind glyphIcon, ends in glyphPixmap, which looks up the renderer by name and asks
 * cachedSquarePixmap for the result; tintedImage runs only when the pixmap cache has none. The
 * renderers come from one function-local cache used here without a lock, so lookups and drawing
 * belong on the main thread.
 */
#include "Runyard/design/Glyphs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Runyard/design/DevicePixmap.h"
#include "Runyard/design/SvgResourceCache.h"

// The icons resource lives in this static library; naming its initialiser keeps the linker from
// dropping it.
static void initIconResources() {
    // Q_INIT_RESOURCE has to be expanded outside any namespace, which is why this function is a
    // global one.
    Q_INIT_RESOURCE(icons);
}

namespace runyard::design {

void ensureIconResources() {
    // The initialiser of a local static runs once, even with several threads calling, so later
    // calls cost only a check.
    static const bool done = [] {
        initIconResources();
        return true;
    }();
    (void)done;
}

namespace {

// One renderer per glyph, loaded on first use; null for an unknown name. Symbol names are lower-case
// words joined by dots. Main thread only.
QSvgRenderer* renderer(const QString& name) {
    ensureIconResources();
    static SvgResourceCache glyphs(QStringLiteral(":/glyphs/"), u'.');
    return glyphs.renderer(name);
}

QImage tintedImage(QSvgRenderer* svg, int devicePixels, const QColor& tint) {
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg->render(&painter, QRectF(0, 0, devicePixels, devicePixels));
    painter.end();
    // Black is ink and white cuts holes into it: the coverage of a pixel is its alpha less its
    // (premultiplied) lightness. Then the coverage is filled with the tint.
    const QRgb ink = QColor(tint.red(), tint.green(), tint.blue()).rgb();
    const qreal tintAlpha = tint.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Opaque black has alpha 255 and lightness 0, so coverage 255; opaque white gives 255
            // - 255 = 0, a hole. Antialiased edges fall in between, and a tint at alpha 0.4 turns
            // 255 into 102.
            const int coverage = std::max(0, qAlpha(pixel) - std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}));
            const int alpha = int(std::lround(coverage * tintAlpha));
            // The image format holds premultiplied colours, so the tint has to be multiplied by
            // the new alpha.
            line[x] = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha));
        }
    }
    return image;
}

class GlyphIconEngine : public QIconEngine {
  public:
    GlyphIconEngine(QString name, QColor tint) : name_(std::move(name)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintGlyph(painter, rect, name_, colorFor(mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return glyphPixmap(name_, std::min(size.width(), size.height()), colorFor(mode), scale);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QIconEngine* clone() const override { return new GlyphIconEngine(name_, tint_); }
    QString key() const override { return QStringLiteral("runyard-glyph"); }
    QString iconName() override { return name_; }

  private:
    QColor colorFor(QIcon::Mode mode) const {
        // Only the disabled mode looks different: an opaque tint drops to alpha 0.4, and a
        // translucent one is dimmed in proportion.
        if (mode != QIcon::Disabled) return tint_;
        QColor dimmed = tint_;
        dimmed.setAlphaF(tint_.alphaF() * 0.4f);
        return dimmed;
    }
    QString name_;
    QColor tint_;
};

} // namespace

bool hasGlyph(const QString& symbolName) {
    return renderer(symbolName) != nullptr;
}

QStringList glyphNames() {
    ensureIconResources();
    QStringList names;
    const auto files = QDir(QStringLiteral(":/glyphs/")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const auto& file : files) names << file.chopped(4);
    // Sorted again because the suffix changes the order: "play.fill.svg" comes before "play.svg",
    // yet "play" before "play.fill".
    names.sort();
    return names;
}

QPixmap glyphPixmap(const QString& symbolName, int pixelSize, const QColor& tint, qreal dpr) {
    if (pixelSize < 1) return {};
    QSvgRenderer* svg = renderer(symbolName);
    if (!svg) return {};
    // The tint's alpha is part of the key, so normal and disabled icons get separate entries; the
    // size is left out because cachedSquarePixmap appends the width.
    const QString key = QStringLiteral("ry-glyph:%1:%2").arg(symbolName).arg(tint.rgba(), 8, 16);
    return cachedSquarePixmap(key, pixelSize, dpr,
                              [&](int devicePixels) { return tintedImage(svg, devicePixels, tint); });
}

QIcon glyphIcon(const QString& symbolName, const QColor& tint) {
    if (!hasGlyph(symbolName)) return {};
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(symbolName, tint));
}

bool paintGlyph(QPainter* painter, const QRectF& rect, const QString& symbolName, const QColor& tint) {
    return paintCentredSquare(painter, rect, [&](int pixelSize, qreal dpr) {
        return glyphPixmap(symbolName, pixelSize, tint, dpr);
    });
}

} // namespace runyard::design
