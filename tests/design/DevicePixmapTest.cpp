// Square artwork in device pixels: one drawing for each device size, and painting that is centred and as
// sharp as the painter's scale allows, for glyphs and badges alike.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmapCache>
#include <cmath>
#include <functional>
#include <limits>

#include "PixelSupport.h"
#include "Runyard/design/Badges.h"
#include "Runyard/design/DevicePixmap.h"
#include "Runyard/design/Glyphs.h"

using namespace runyard::design;
using runyard::testing::paintInto;

namespace {

// The largest difference in any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

} // namespace

TEST(DevicePixmap, DrawsOnceForEachDeviceSize) {
    QPixmapCache::clear(); // an earlier test, or an earlier repeat, may have drawn the same key
    int drawn = 0;
    const auto draw = [&](int devicePixels) {
        ++drawn;
        QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    };
    const QString key = QStringLiteral("test-device-pixmap");
    struct Case {
        int pixelSize;
        qreal dpr;
        int devicePixels; // 0: a null pixmap
        qreal ratio;
        int drawnAfter;
    };
    const Case cases[] = {
        {16, 1.0, 16, 1.0, 1},
        {16, 1.0, 16, 1.0, 1}, // cached
        {8, 2.0, 16, 2.0, 1},  // the same device size, another ratio
        {16, 2.0, 32, 2.0, 2},
        {10, 1.5, 15, 1.5, 3},
        {16, 0.0, 16, 1.0, 3}, // no usable ratio counts as 1
        {16, std::numeric_limits<qreal>::quiet_NaN(), 16, 1.0, 3},
        {0, 1.0, 0, 0, 3},
        {-4, 2.0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        const QPixmap pixmap = cachedSquarePixmap(key, c.pixelSize, c.dpr, draw);
        const std::string what = std::to_string(c.pixelSize) + " at " + std::to_string(c.dpr);
        EXPECT_EQ(drawn, c.drawnAfter) << what;
        if (c.devicePixels == 0) {
            EXPECT_TRUE(pixmap.isNull()) << what;
            continue;
        }
        EXPECT_EQ(pixmap.size(), QSize(c.devicePixels, c.devicePixels)) << what;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio) << what;
    }
}

TEST(DevicePixmap, GlyphsAndBadgesPaintCentredAtThePaintersScale) {
    struct Case {
        const char* what;
        std::function<bool(QPainter*, const QRectF&)> paint;
        std::function<QPixmap(int, qreal)> pixmap;
    };
    const Case cases[] = {
        {"glyph", [](QPainter* p, const QRectF& r) { return paintGlyph(p, r, QStringLiteral("stop.fill"), Qt::white); },
         [](int size, qreal dpr) { return glyphPixmap(QStringLiteral("stop.fill"), size, Qt::white, dpr); }},
        {"badge", [](QPainter* p, const QRectF& r) { return paintBadge(p, r, QStringLiteral("icon-python")); },
         [](int size, qreal dpr) { return badgePixmap(QStringLiteral("icon-python"), size, dpr); }},
    };
    for (const auto& c : cases) {
        // A wide rect: the square of its height, in its middle.
        const QImage wide = paintInto(40, [&](QPainter& p) { EXPECT_TRUE(c.paint(&p, QRectF(0, 0, 40, 20))); }, 20);
        int left = 40, right = -1;
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                if (wide.pixelColor(x, y).alpha() > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GE(left, 10) << c.what;
        EXPECT_LE(right, 29) << c.what;
        EXPECT_GT(right, left) << c.what;

        // Under a painter scaled 2x the artwork is drawn for 32 device pixels, not 16 pixels enlarged.
        const QImage scaled = paintInto(32, [&](QPainter& p) {
            p.scale(2, 2);
            EXPECT_TRUE(c.paint(&p, QRectF(0, 0, 16, 16)));
        });
        const QImage sharp = c.pixmap(32, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_LE(largestDifference(scaled, sharp), 8) << c.what;

        EXPECT_FALSE(c.paint(nullptr, QRectF(0, 0, 16, 16))) << c.what;
        const QImage empty = paintInto(16, [&](QPainter& p) { EXPECT_FALSE(c.paint(&p, QRectF(4, 4, 0, 8))); });
        EXPECT_EQ(runyard::testing::countOpaque(empty), 0) << c.what;
    }
}
