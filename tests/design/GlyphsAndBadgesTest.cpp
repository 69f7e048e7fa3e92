// The glyph library and the command type badges.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <set>

#include "PixelSupport.h"
#include "Runyard/design/Badges.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/CommandIconResolver.h"
#include "Runyard/design/CommandType.h"
#include "Runyard/design/Glyphs.h"

using namespace runyard::design;
using runyard::testing::contains;
using runyard::testing::countOpaque;
using runyard::testing::paintInto;

namespace {

// Every symbol the windows ask for by name.
const char* const requiredGlyphs[] = {
    "chevron.left.forwardslash.chevron.right", "cube.box", "hare", "gearshape.2", "cup.and.saucer",
    "square.grid.3x3", "hammer", "shippingbox", "square.stack.3d.up", "server.rack", "cloud", "globe",
    "network", "cylinder", "arrow.triangle.branch", "terminal", "film", "checkmark.circle", "terminal.fill",
    "folder", "pencil", "doc.text", "wrench.and.screwdriver", "gearshape", "play", "clock", "bolt", "leaf",
    "star", "mic", "stop.fill", "play.fill", "plus", "square.and.arrow.down", "arrow.clockwise", "xmark",
    "checkmark", "sparkles", "exclamationmark.triangle", "exclamationmark.triangle.fill", "magnifyingglass",
    "xmark.circle.fill", "clock.arrow.circlepath", "arrow.down.doc", "minus.circle", "plus.circle",
    "checkmark.circle.fill", "doc.on.doc", "arrow.up.forward", "chevron.up", "chevron.down", "gear",
    "externaldrive", "questionmark.circle", "info.circle.fill",
};

// The asset must have a badge. An unknown one gives a null pixmap and so an invalid colour, and
// two of those would compare as equal.
QColor categoryPixel(const QString& asset) {
    const QImage image = badgePixmap(asset, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    return image.pixelColor(4, 16); // left edge of the rounded square, clear of the letters
}

} // namespace

TEST(Glyphs, EveryNamedSymbolDrawsInItsTint) {
    // Three clearly different channel values, so swapped channels would not go unnoticed.
    const QColor tint(200, 40, 120);
    for (const char* name : requiredGlyphs) {
        // Adds the symbol's name to each failure below, which would otherwise not tell which turn
        // of the loop it came from.
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasGlyph(QString::fromLatin1(name)));
        const QPixmap pixmap = glyphPixmap(QString::fromLatin1(name), 24, tint);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(24, 24));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(countOpaque(image), 20);
        EXPECT_TRUE(contains(image, tint, 1));
        // Single colour: every pixel is the tint at some opacity.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Faint pixels cannot be compared closely once colour has been premultiplied by
                // alpha: at alpha 10 one stored step is about 25 levels, at 128 about 2, which
                // fits the tolerance of 3.
                if (pixel.alpha() < 128) continue;
                ASSERT_TRUE(runyard::testing::near(pixel, tint, 3)) << x << "," << y;
            }
    }
    QStringList all = glyphNames();
    // Every listed name was found above, so equal counts mean the library holds no further symbol.
    // A new glyph has to be added to the list as well.
    EXPECT_EQ(all.size(), int(std::size(requiredGlyphs)));
}

TEST(Glyphs, EveryCatalogueSymbolExists) {
    // Walks the command types themselves, so a type whose symbol has no drawing fails here.
    for (auto type : allCommandTypes()) EXPECT_TRUE(hasGlyph(symbolName(type))) << symbolName(type).toStdString();
}

TEST(Glyphs, FilledGlyphsHaveTheirMarkCutOut) {
    // The centre of the check in a filled circle is see-through; the rim is ink.
    const QImage image = glyphPixmap(QStringLiteral("checkmark.circle.fill"), 48, Qt::white).toImage();
    // Near the top of the 48 pixel circle, above the check mark, where the ink must be solid.
    EXPECT_EQ(image.pixelColor(24, 7).alpha(), 255);
    // Counts fully transparent pixels in the central 20 by 20 square. Half-transparent edge pixels
    // do not count, so more than 20 of them means a real opening.
    int holes = 0;
    for (int x = 14; x < 34; ++x)
        for (int y = 14; y < 34; ++y)
            if (image.pixelColor(x, y).alpha() == 0) ++holes;
    EXPECT_GT(holes, 20);
}

TEST(Glyphs, UnknownNamesDrawNothing) {
    // An empty name, an unknown one, a relative path, another case and a file name with its
    // ending: a name has to match exactly and is not treated as a path.
    for (const char* name : {"", "no.such.symbol", "../glyphs/play.fill", "Play.Fill", "play.fill.svg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(hasGlyph(QString::fromLatin1(name)));
        EXPECT_TRUE(glyphPixmap(QString::fromLatin1(name), 16, Qt::white).isNull());
        EXPECT_TRUE(glyphIcon(QString::fromLatin1(name), Qt::white).isNull());
        const QImage image = paintInto(16, [&](QPainter& p) {
            // The false result tells the caller that nothing was drawn, and the canvas must indeed
            // stay untouched.
            EXPECT_FALSE(paintGlyph(&p, QRectF(0, 0, 16, 16), QString::fromLatin1(name), Qt::white));
        });
        EXPECT_EQ(countOpaque(image), 0);
    }
    // Even a known name gives a null pixmap when the size is 0.
    EXPECT_TRUE(glyphPixmap(QStringLiteral("play.fill"), 0, Qt::white).isNull());
}

TEST(Glyphs, PixmapsFollowTheDevicePixelRatioAndIconsTheirTint) {
    // The size is in logical pixels: 16 at a ratio of 2 gives a 32 pixel image that still takes up
    // 16 in a layout.
    const QPixmap sharp = glyphPixmap(QStringLiteral("play.fill"), 16, Qt::white, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    const QIcon icon = glyphIcon(QStringLiteral("stop.fill"), Color::systemYellow());
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(contains(icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32), Color::systemYellow()));
}

TEST(Badges, EveryAssetHasAMonogramInItsCategoryColour) {
    // A set, because types can share a badge, as redis does with valkey, and each asset should be
    // counted once. Types without a badge add nothing.
    std::set<QString> assets;
    for (auto type : allCommandTypes())
        if (auto asset = assetName(type)) assets.insert(*asset);
    ASSERT_EQ(assets.size(), 36u);
    for (const auto& asset : assets) {
        EXPECT_TRUE(hasBadge(asset)) << asset.toStdString();
        EXPECT_FALSE(badgeMonogram(asset).isEmpty());
        EXPECT_LE(badgeMonogram(asset).size(), 2);
    }
    // The same number as the types use. As each of those was found above, no badge is left without
    // a type.
    EXPECT_EQ(badgeAssetNames().size(), 36);
    // One colour per category: shared assets and same-category assets agree, categories differ.
    EXPECT_EQ(categoryPixel("icon-python"), categoryPixel("icon-go"));
    EXPECT_EQ(categoryPixel("icon-valkey"), categoryPixel("icon-postgres"));
    EXPECT_NE(categoryPixel("icon-python"), categoryPixel("icon-valkey"));
    EXPECT_NE(categoryPixel("icon-npm"), categoryPixel("icon-docker"));
    // Rules out that the equal colours above were merely two transparent pixels.
    EXPECT_EQ(categoryPixel("icon-python").alpha(), 255);
    // A command type can exist without a badge. Lookup, pixmap and icon must all report that in
    // the same way.
    EXPECT_FALSE(hasBadge(QStringLiteral("icon-swift")));
    EXPECT_TRUE(badgePixmap(QStringLiteral("icon-swift"), 16).isNull());
    EXPECT_TRUE(badgeIcon(QStringLiteral("icon-swift")).isNull());
}

TEST(Badges, SmallBadgesShowOneLetterLargeOnesTwo) {
    // The white letters cover more of a 2-letter badge at 20 px than of the 1-letter one at 19 px
    // scaled up; compare the letter pixels' horizontal extent instead.
    auto letterExtent = [](int side) {
        // Python's badge stands for the rest here. Its fill has to be darker than the near-white
        // limit below, or the whole square would count as letters.
        const QImage image = badgePixmap(QStringLiteral("icon-python"), side).toImage().convertToFormat(QImage::Format_ARGB32);
        int left = side, right = -1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only opaque, nearly white pixels count as letter, which leaves out the coloured
                // fill and most of the softened edges.
                if (c.alpha() == 255 && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // The extent is a share of the side, so badges of different sizes compare: letters over
        // columns 8 to 23 of 32 give 16/32 = 0.5. With no letter pixel, right stays -1 and the
        // result is 0.
        return right < left ? 0.0 : double(right - left + 1) / side;
    };
    EXPECT_GT(letterExtent(20), 0.0);
    // The factor of 1.2 asks for clearly more width than rounding to whole pixels could explain
    // between 19 and 32.
    EXPECT_GT(letterExtent(32), letterExtent(19) * 1.2) << "two letters are wider than one";
    // The device pixel ratio counts: 16 logical pixels at 2x are 32 device pixels, two letters.
    const QPixmap sharp = badgePixmap(QStringLiteral("icon-python"), 16, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    // QImage equality looks at the pixels and not at the device pixel ratio, so the two can match
    // although their ratios differ.
    EXPECT_EQ(sharp.toImage(), badgePixmap(QStringLiteral("icon-python"), 32).toImage());
}

TEST(CommandIconResolver, BadgeElseSymbolElseTerminal) {
    EXPECT_TRUE(hasBadgeImage(CommandType::redis));
    // A false result sends the resolver to the type's symbol, as the swift and generic comparisons
    // below show.
    EXPECT_FALSE(hasBadgeImage(CommandType::swift));
    EXPECT_FALSE(hasBadgeImage(CommandType::generic));
    // redis is drawn with the valkey badge.
    EXPECT_EQ(iconPixmap(CommandType::redis, 16).toImage(), badgePixmap(QStringLiteral("icon-valkey"), 16).toImage());
    // swift has no badge: its symbol in the primary text colour.
    EXPECT_EQ(iconPixmap(CommandType::swift, 16).toImage(),
              glyphPixmap(QStringLiteral("chevron.left.forwardslash.chevron.right"), 16, Color::primaryText()).toImage());
    EXPECT_EQ(iconPixmap(CommandType::generic, 16).toImage(),
              glyphPixmap(QStringLiteral("terminal.fill"), 16, Color::primaryText()).toImage());
    // Whichever path a type takes, badge or symbol, it must end in visible ink. The check for more
    // than 10 opaque pixels catches a pixmap that exists but is blank.
    for (auto type : allCommandTypes()) {
        const QPixmap pixmap = iconPixmap(type, 16);
        EXPECT_FALSE(pixmap.isNull());
        EXPECT_GT(countOpaque(pixmap.toImage().convertToFormat(QImage::Format_ARGB32)), 10) << rawValue(type).toStdString();
        EXPECT_FALSE(commandTypeIcon(type).isNull());
    }
}
