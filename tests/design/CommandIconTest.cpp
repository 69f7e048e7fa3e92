// CommandIcon: detection, accessible name and what it draws.
#include <gtest/gtest.h>

#include "PixelSupport.h"
#include "Runyard/design/Badges.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/widgets/CommandIcon.h"

using namespace runyard::design;
using namespace runyard::testing;

TEST(CommandIcon, DetectsItsTypeAndNamesIt) {
    // With no stored choice the type is detected from the text, here from a full path to the
    // program.
    CommandIcon fromText(QStringLiteral("/opt/homebrew/bin/redis-server"), std::nullopt, 16);
    EXPECT_EQ(fromText.commandType(), CommandType::redis);
    EXPECT_EQ(fromText.accessibleName(), QStringLiteral("Command type: redis"));
    EXPECT_EQ(fromText.sizeHint(), QSize(16, 16));

    // A valid stored choice wins over the text: "python app.py" alone would give python.
    CommandIcon chosen(std::string("python app.py"), std::optional<std::string>("docker"), 20);
    EXPECT_EQ(chosen.commandType(), CommandType::docker);
    EXPECT_EQ(chosen.sizeHint(), QSize(20, 20));

    // Choices are matched by exact case. "Docker" names no type, so the text decides and gives
    // python.
    CommandIcon unknownChoice(QStringLiteral("python app.py"), QStringLiteral("Docker"), 14);
    EXPECT_EQ(unknownChoice.commandType(), CommandType::python);

    // Changing the command has to refresh both the type and the accessible name. An empty command
    // falls back to generic.
    unknownChoice.setCommand(QString(), std::nullopt);
    EXPECT_EQ(unknownChoice.commandType(), CommandType::generic);
    EXPECT_EQ(unknownChoice.accessibleName(), QStringLiteral("Command type: generic"));
}

TEST(CommandIcon, BadgesInFullColourSymbolsInTheSecondaryColour) {
    const QColor background(40, 40, 42);
    CommandIcon redis(CommandType::redis, 32);
    const QImage badge = grabOver(redis, background);
    // The expected colour is read from the valkey badge, which redis shares, at a point on the
    // left edge clear of the letters.
    const QColor badgeFill = badgePixmap(QStringLiteral("icon-valkey"), 32).toImage().pixelColor(4, 16);
    EXPECT_TRUE(near(badge.pixelColor(4, 16), badgeFill, 1));

    CommandIcon generic(CommandType::generic, 32);
    const QImage symbol = grabOver(generic, background);
    EXPECT_TRUE(contains(symbol, Color::secondaryText(), 2));
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) {
            // The backdrop's red and blue differ by only 2, and a neutral grey over it stays close
            // to that. A coloured badge pixel would exceed 6.
            const QColor pixel = symbol.pixelColor(x, y);
            // Only the background, the secondary colour and blends of the two.
            EXPECT_LE(std::abs(pixel.red() - pixel.blue()), 6) << x << "," << y;
        }
}

TEST(CommandIcon, PaintFunctionMatchesTheWidget) {
    const QImage painted = paintInto(16, [](QPainter& p) {
        CommandIcon::paint(&p, QRectF(0, 0, 16, 16), QStringLiteral("npm run dev"), std::nullopt);
    });
    // Compared pixel for pixel, so painting without a widget must detect npm and draw exactly its
    // badge.
    const QImage expected = paintInto(16, [](QPainter& p) { paintBadge(&p, QRectF(0, 0, 16, 16), QStringLiteral("icon-npm")); });
    EXPECT_EQ(painted, expected);
}
