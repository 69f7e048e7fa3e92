// The custom-painted buttons and toggles.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "PixelSupport.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/widgets/Buttons.h"

using namespace runyard::design;
using namespace runyard::testing;

namespace {

// An opaque backdrop with known values, so that translucent paint can be checked against a
// computed blend.
const QColor background(40, 40, 42);

// Samples four pixels in from the left at half height. That is past the outline and, with 12
// pixels of padding, short of the label, so only fill or backdrop is read.
QColor fillPixel(QWidget& button) {
    const QImage image = grabOver(button, background);
    return image.pixelColor(4, image.height() / 2);
}

} // namespace

TEST(StyledButtons, FillsOutlinesAndPressedOpacity) {
    PrimaryButton primary(QStringLiteral("Start"));
    EXPECT_TRUE(near(fillPixel(primary), Color::accentFill(), 1));
    const QImage image = grabOver(primary, background);
    EXPECT_TRUE(contains(image, Qt::white, 30)) << "white label";

    // Sets the pressed look without a mouse event. At 0.8 opacity the fill (0, 100, 224) over the
    // backdrop gives about (8, 88, 188).
    primary.setDown(true);
    EXPECT_TRUE(near(fillPixel(primary), blend(Color::accentFill(), 0.8, background), 2));

    SecondaryButton secondary(QStringLiteral("Edit"));
    EXPECT_TRUE(near(fillPixel(secondary), Color::controlBackground(), 1));
    const QImage secondaryImage = grabOver(secondary, background);
    // The middle of the top row lies on the outline and away from the corners. The tolerance is
    // wider than for the fill because a thin line may be blended with its surroundings.
    EXPECT_TRUE(near(secondaryImage.pixelColor(secondaryImage.width() / 2, 0), Color::separator(), 12)) << "outline";

    DangerButton danger(QStringLiteral("Delete"));
    EXPECT_TRUE(near(fillPixel(danger), background, 1)) << "no fill";
    const QImage dangerImage = grabOver(danger, background);
    EXPECT_TRUE(contains(dangerImage, Color::redText(), 30)) << "the label";
    EXPECT_TRUE(near(dangerImage.pixelColor(dangerImage.width() / 2, 0), Color::accentRed(), 12)) << "outline";
}

TEST(StyledButtons, SizeIsTheLabelPadded12By6AndAClickIsAClick) {
    PrimaryButton button(QStringLiteral("Save as Command"));
    const QFontMetrics metrics(button.font());
    const int labelWidth = textWidth(button.text(), button.font());
    EXPECT_GE(labelWidth, metrics.horizontalAdvance(button.text()));
    // The padding counts on both sides: 12 left and right adds 24, 6 above and below adds 12.
    EXPECT_EQ(button.sizeHint(), QSize(labelWidth + 24, metrics.height() + 12));
    button.setGlyph(QStringLiteral("square.and.arrow.down"));
    EXPECT_GT(button.sizeHint().width(), labelWidth + 24);
    // A name without a drawing must reserve no room, so the width returns to that of the label
    // alone.
    button.setGlyph(QStringLiteral("no.such.glyph"));
    EXPECT_EQ(button.sizeHint().width(), labelWidth + 24);

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // The simulated click lands in the widget's centre, so the button gets its real size first.
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // Markup in a label is drawn as typed.
    SecondaryButton markup(QStringLiteral("<b>x</b>"));
    // Read as rich text, the label would measure only the "x" and come out narrower.
    EXPECT_EQ(markup.sizeHint().width(), textWidth(QStringLiteral("<b>x</b>"), markup.font()) + 24);
}

TEST(SearchToggleButton, OnIsBlueWithAWhiteLabelOffIsClearWithASecondaryLabel) {
    SearchToggleButton toggle(QStringLiteral("Aa"));
    EXPECT_TRUE(toggle.isCheckable());
    EXPECT_FALSE(toggle.isChecked());
    const QImage off = grabOver(toggle, background);
    EXPECT_TRUE(near(off.pixelColor(3, off.height() / 2), background, 1));
    EXPECT_FALSE(contains(off, Color::accentFill(), 20));
    EXPECT_TRUE(contains(off, Color::secondaryText(), 25));

    // Goes through the mouse path, so the click itself has to flip the checked state.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    const QImage on = grabOver(toggle, background);
    EXPECT_TRUE(near(on.pixelColor(3, on.height() / 2), Color::accentFill(), 1));
    EXPECT_TRUE(contains(on, Qt::white, 40));
    // The 0.3 outline is still drawn around the blue.
    EXPECT_FALSE(near(on.pixelColor(on.width() / 2, 0), Color::accentFill(), 3));
    // QFontInfo describes the font that was really matched, not merely the one requested.
    EXPECT_TRUE(QFontInfo(toggle.font()).fixedPitch());
}

TEST(SearchNavButton, PrimaryWhenEnabledHalfSecondaryWhenDisabledTintedWhilePressed) {
    SearchNavButton next(QStringLiteral("chevron.down"));
    next.setAccessibleName(QStringLiteral("Next match"));
    EXPECT_EQ(next.sizeHint(), QSize(24, 24));
    EXPECT_TRUE(contains(grabOver(next, background), Color::primaryText(), 3));

    next.setDown(true);
    // The point is at half height but left of the centred chevron, so it shows the tint without
    // the symbol.
    EXPECT_TRUE(near(grabOver(next, background).pixelColor(4, 12), blend(Color::secondaryText(), 0.2, background), 2));
    // Released again so that the disabled look is measured without the pressed tint.
    next.setDown(false);

    next.setEnabled(false);
    const QImage disabled = grabOver(next, background);
    EXPECT_FALSE(contains(disabled, Color::primaryText(), 10));
    EXPECT_TRUE(contains(disabled, blend(Color::secondaryText(), 0.5, background), 3));
}
