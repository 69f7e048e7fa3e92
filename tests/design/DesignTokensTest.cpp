// Colours, fonts and the app palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProxyStyle>
#include <QStyle>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/engine/supervision/ProcessStatus.h"

using namespace runyard;
using namespace runyard::design;

TEST(DesignTokens, NamedColoursAreExactQuotientsOf8BitValues) {
    const std::tuple<const QColor&, int, int, int> table[] = {
        {Color::accentGreen(), 48, 209, 88},     {Color::mutedGray(), 152, 152, 157},
        {Color::accentRed(), 255, 69, 58},       {Color::accentBlue(), 10, 132, 255},
        {Color::terminalBackground(), 34, 34, 34}, {Color::terminalText(), 222, 222, 222},
        {Color::accentFill(), 0, 100, 224},      {Color::accentText(), 90, 170, 255},
        {Color::redText(), 255, 130, 120},
    };
    for (const auto& [color, r, g, b] : table) {
        // QColor equality also compares how the colour is stored, so both sides are brought to
        // plain RGB first.
        EXPECT_EQ(color.toRgb(), QColor(r, g, b));
        // Catches rounding that the 8-bit comparison hides: 48 must be held as 48/255, about
        // 0.18824, and not as a shortened decimal.
        EXPECT_FLOAT_EQ(color.redF(), float(r / 255.0));
        EXPECT_EQ(color.alpha(), 255);
    }
    // Compares addresses, not values: both calls must return a reference to the same object.
    EXPECT_EQ(&Color::accentBlue(), &Color::accentBlue()) << "made once and shared";
}

TEST(DesignTokens, SearchHighlightsAreSystemYellowAtTwoOpacities) {
    // rgb() leaves the opacity out, so this compares the colour alone and alphaF() is checked
    // separately.
    EXPECT_EQ(Color::searchHighlight().rgb(), Color::systemYellow().rgb());
    EXPECT_NEAR(Color::searchHighlight().alphaF(), 0.3, 0.01);
    EXPECT_EQ(Color::currentSearchHighlight().rgb(), Color::systemYellow().rgb());
    EXPECT_NEAR(Color::currentSearchHighlight().alphaF(), 0.8, 0.01);
}

TEST(DesignTokens, StatusColours) {
    EXPECT_EQ(statusColor(ProcessStatus::crashed(3)).toRgb(), QColor(255, 59, 48));
    EXPECT_EQ(statusColor(ProcessStatus::running()).toRgb(), QColor(52, 199, 89));
    EXPECT_EQ(statusColor(ProcessStatus::stopped()).toRgb(), QColor(142, 142, 147));
    // The three states in between share one yellow, and the number given to restarting does not
    // change it.
    for (const auto& status : {ProcessStatus::starting(), ProcessStatus::runningPreCommand(), ProcessStatus::restarting(4)})
        EXPECT_EQ(statusColor(status).toRgb(), QColor(255, 204, 0));
}

TEST(DesignTokens, FontsArePixelSizedInInstalledFamilies) {
    // The families present on this machine. A font naming one outside the list would be silently
    // replaced by another.
    const QStringList families = QFontDatabase::families();
    struct Expect {
        QFont font;
        int pixels;
        QFont::Weight weight;
    };
    const Expect fonts[] = {{Font::commandText(), 12, QFont::Normal},
                            {Font::rowTitle(), 13, QFont::Normal},
                            {Font::sectionHeader(), 11, QFont::DemiBold}};
    for (const auto& [font, pixels, weight] : fonts) {
        EXPECT_TRUE(families.contains(font.family())) << font.family().toStdString();
        // pixelSize() is -1 for a font set in points, so this checks the unit as well as the size.
        EXPECT_EQ(font.pixelSize(), pixels);
        EXPECT_EQ(font.weight(), weight);
    }
    // Asks about the font that was matched, since a family name or style hint alone does not prove
    // fixed width.
    EXPECT_TRUE(QFontInfo(Font::commandText()).fixedPitch());
    EXPECT_FALSE(QFontInfo(Font::rowTitle()).fixedPitch());
    // Fixed-width text only in a family the font configuration declares fixed-width on this machine
    // (a family that merely looks monospaced, such as "Noto Sans Mono", is not picked).
    EXPECT_TRUE(isDeclaredFixedPitch(Font::commandText().family())) << Font::commandText().family().toStdString();
    EXPECT_EQ(Font::commandText().family(), fixedPitchFamily());
}

TEST(DesignTokens, TheFixedWidthFamilyIsOneDeclaredFixedWidth) {
    const QStringList declared = {"DejaVu Sans Mono", "Liberation Mono", "Mono One", "Noto Mono"};
    // Takes the place of the machine's font configuration, so the choice below depends only on the
    // table.
    const auto isDeclared = [&](const QString& family) { return declared.contains(family); };
    // The system's family wins if it is declared fixed-width. Otherwise a common family is taken
    // by preference, not by its place in the list: DejaVu beats Liberation although it is
    // installed after it. In the fourth case "Aa Sans" is passed over because it is not declared.
    // The last case returns the system's name even though it is not installed.
    const struct {
        const char* system;
        QStringList installed;
        const char* picked;
    } cases[] = {
        {"Noto Mono", {"Noto Mono", "DejaVu Sans Mono"}, "Noto Mono"},           // the system's own, declared
        {"Noto Sans Mono", {"Noto Sans Mono", "Liberation Mono"}, "Liberation Mono"}, // not declared: a common one
        {"Noto Sans Mono", {"Noto Sans Mono", "Liberation Mono", "DejaVu Sans Mono"}, "DejaVu Sans Mono"},
        {"Noto Sans Mono", {"Aa Sans", "Noto Sans Mono", "Mono One"}, "Mono One"}, // else any declared one
        {"Missing Mono", {"Aa Sans", "Noto Sans Mono"}, "Missing Mono"},           // none: the system's all the same
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickFixedPitchFamily(c.system, c.installed, isDeclared), c.picked) << c.system;
}

TEST(DesignTokens, TheAppIsFusionWithTheDarkPaletteFromTheColourTable) {
    // The cast gives null if the app's style is not a proxy, and the ASSERT then stops before it
    // is dereferenced.
    const auto* style = qobject_cast<QProxyStyle*>(qApp->style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const QPalette palette = qApp->palette();
    EXPECT_EQ(palette.color(QPalette::Window), Color::windowBackground());
    EXPECT_EQ(palette.color(QPalette::WindowText), Color::primaryText());
    EXPECT_EQ(palette.color(QPalette::Text), Color::primaryText());
    EXPECT_EQ(palette.color(QPalette::Base), Color::controlBackground());
    EXPECT_EQ(palette.color(QPalette::Link), Color::accentText());
    EXPECT_EQ(palette.color(QPalette::PlaceholderText), Color::tertiaryText());
    // The disabled group holds its own colours. Setting a role for the active state alone would
    // leave disabled text looking enabled.
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), Color::disabledText());
    // The checks above would still pass if the colour table itself turned light. These bounds, on
    // a scale of 0 to 255, require a dark window and light text.
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 60);
    EXPECT_GT(palette.color(QPalette::Text).lightness(), 200);
    EXPECT_EQ(qApp->font().pixelSize(), 13);
}
