/*
 * Drives the general settings page as a user would and compares three things: what the widgets
 * show, what the settings store holds and what has been saved. A test may seed stored values
 * through the fixture, then opens the view, finds widgets by object name and clicks, types or
 * picks. Most changes are saved at once, but a typed font size reaches the store first and the
 * saved settings later, so those tests wait or flush. A recurring rule is that showing a value
 * never rewrites it. Font size parsing, stepping and font lookup are also tested directly, without
 * a view.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QToolButton>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/OutputFont.h"
#include "Runyard/settings/FontPreview.h"
#include "Runyard/settings/FontSizeControls.h"
#include "Runyard/settings/GeneralSettingsView.h"
#include "Runyard/settings/SettingsForm.h"
#include "tests/settings/SettingsTestSupport.h"

namespace runyard {
namespace {

using testing::child;
using testing::SettingsFixture;

// The view is built on the fixture's state. Tests create the fixture first, so the view is
// destroyed before it.
std::unique_ptr<GeneralSettingsView> openGeneral(SettingsFixture& f) {
    auto view = std::make_unique<GeneralSettingsView>(*f.state);
    view->resize(480, 900);
    view->show();
    return view;
}

void click(QAbstractButton* button) {
    // Clicks near the left edge and not in the centre: a check box reacts only on its indicator
    // and label, and in a wide row the centre can lie beyond both.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Picks an entry as a user would. setCurrentIndex does not emit activated(), which Qt keeps for
// user choices, so it is emitted by hand. A missing text ends only this helper, with a failure
// recorded; the calling test goes on.
void choose(QComboBox* box, const QString& text) {
    int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

TEST(GeneralSettings, ShowsTheDefaultsWithNothingStored) {
    SettingsFixture f;
    auto view = openGeneral(f);
    EXPECT_FALSE(child<QCheckBox>(view.get(), "showInMenuBarToggle")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(view.get(), "warnOnExitToggle")->isChecked());
    EXPECT_EQ(child<QLineEdit>(view.get(), "fontSizeField")->text(), "12");
    EXPECT_EQ(child<QComboBox>(view.get(), "bufferSizePicker")->currentText(), "100,000 lines");
    EXPECT_TRUE(child<QCheckBox>(view.get(), "persistOutputToggle")->isChecked());
    EXPECT_EQ(child<QComboBox>(view.get(), "retainedRunsPicker")->currentText(), "5 runs");
    EXPECT_EQ(testing::comboTexts(child<QComboBox>(view.get(), "retainedRunsPicker")),
              (QStringList{"1 run", "3 runs", "5 runs", "10 runs", "20 runs"}));
    auto* history = child<FormSection>(view.get(), "outputHistorySection");
    EXPECT_TRUE(history->footer()->text().startsWith("Output is saved so you can read it back later"));
    // The default shows even where no "Menlo" is installed: named as the system's fixed-width font the
    // output is then drawn in.
    auto* fonts = child<QComboBox>(view.get(), "fontPicker");
    // The item's data holds the family name that is stored, while its text may describe a
    // substitute, so the two are checked separately.
    EXPECT_EQ(fonts->currentData().toString(), "Menlo");
    if (!design::isFontFamilyInstalled("Menlo")) {
        EXPECT_EQ(fonts->currentText(), "System fixed-width font (" + design::fixedPitchFamily() + ")");
        EXPECT_EQ(QFontInfo(design::outputFont("Menlo", 12)).family(), design::fixedPitchFamily());
    }
    EXPECT_EQ(testing::labelText(view.get(), "historyCountLabel"), "0 entries");
    EXPECT_FALSE(child<QWidget>(view.get(), "clearHistoryButton")->isEnabled());
    EXPECT_EQ(f.saved(), nlohmann::json::object()); // opening writes nothing
}

TEST(GeneralSettings, TogglesAndPickersWriteTheirKeysAtOnce) {
    SettingsFixture f;
    auto view = openGeneral(f);
    // The toggle is on by default, so one click must save false.
    click(child<QCheckBox>(view.get(), "warnOnExitToggle"));
    EXPECT_EQ(f.saved()["warnOnExitIfRunning"], false);
    choose(child<QComboBox>(view.get(), "bufferSizePicker"), "500,000 lines");
    // The label's formatted number is saved as a plain integer.
    EXPECT_EQ(f.saved()["outputBufferSize"], 500000);
    choose(child<QComboBox>(view.get(), "retainedRunsPicker"), "1 run");
    EXPECT_EQ(f.saved()["outputRetainedRuns"], 1);

    auto* persist = child<QCheckBox>(view.get(), "persistOutputToggle");
    click(persist);
    EXPECT_EQ(f.saved()["persistOutput"], false);
    // With saving off the picker is disabled, but its earlier choice of 1 has to survive, as
    // checked below.
    EXPECT_FALSE(child<QComboBox>(view.get(), "retainedRunsPicker")->isEnabled());
    EXPECT_TRUE(child<FormSection>(view.get(), "outputHistorySection")->footer()->text().startsWith("Output lives only in this window's buffer"));
    EXPECT_EQ(f.saved()["outputRetainedRuns"], 1); // left alone

    // The tray toggle follows its key live, also when it changes elsewhere.
    f.store->setShowInMenuBar(true);
    EXPECT_TRUE(child<QCheckBox>(view.get(), "showInMenuBarToggle")->isChecked());
}

TEST(GeneralSettings, StoredValuesMatchingNoChoiceShowNoSelectionAndStayStored) {
    // Values of the right type that no picker offers, such as 7 runs where the choices are 1, 3,
    // 5, 10 and 20, plus one value of the wrong type, the size "big".
    SettingsFixture f({{"outputBufferSize", 12345}, {"outputRetainedRuns", 7}, {"outputFontFamily", "No Such Font"},
                       {"preferredTerminalBundleId", "org.gone.Term"}, {"outputFontSize", "big"}});
    auto view = openGeneral(f);
    EXPECT_EQ(child<QComboBox>(view.get(), "bufferSizePicker")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(view.get(), "retainedRunsPicker")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(view.get(), "terminalPicker")->currentIndex(), -1);
    EXPECT_EQ(child<QLineEdit>(view.get(), "fontSizeField")->text(), "12"); // a size of the wrong type reads as 12
    // The view is destroyed before the saved values are read, so a write made on closing would be
    // noticed too.
    view.reset();
    EXPECT_EQ(f.saved()["outputBufferSize"], 12345);
    EXPECT_EQ(f.saved()["outputRetainedRuns"], 7);
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], "org.gone.Term");
    EXPECT_EQ(f.saved()["outputFontFamily"], "No Such Font");
}

// A stored family the Font box does not offer is shown as stored (never an empty box), marked when it
// is missing, and written over only when the user picks another.
TEST(GeneralSettings, AStoredFontFamilyThatIsNotOfferedStillShows) {
    const struct {
        const char* family;
        const char* shown;
    } cases[] = {{"No Such Font", "No Such Font (not installed)"},
                 {"DejaVu Sans", "DejaVu Sans"},
                 {"Menlo", "Menlo (not installed)"}}; // the user's own choice of the default family, kept
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // A case whose text equals its family expects an installed font, and the others expect a
        // missing one. Cases that do not fit this machine are skipped: "DejaVu Sans" is checked
        // only where it is installed, "No Such Font" only where it is not.
        if (QString(c.shown) == c.family && !design::isFontFamilyInstalled(c.family)) continue;
        if (QString(c.shown) != c.family && design::isFontFamilyInstalled(c.family)) continue;
        SettingsFixture f({{"outputFontFamily", c.family}, {"outputFontSize", 1e9}});
        auto view = openGeneral(f);
        auto* fonts = child<QComboBox>(view.get(), "fontPicker");
        EXPECT_EQ(fonts->currentText(), c.shown);
        EXPECT_EQ(fonts->currentData().toString(), c.family);
        // The stored family is put in front of the offered ones, so it has index 0 and the box
        // holds one entry more than the list of monospace families.
        EXPECT_EQ(fonts->findData(c.family), 0);
        EXPECT_EQ(fonts->count(), design::monospaceFontFamilies().size() + 1);
        EXPECT_EQ(child<QLineEdit>(view.get(), "fontSizeField")->text(), "72");
        // For a missing family the tooltip names the font that is really used in its place; an
        // installed one needs no such note.
        if (QString(c.shown) != c.family)
            EXPECT_TRUE(fonts->toolTip().contains(QFontInfo(design::outputFont(c.family, 12)).family()));
        else
            EXPECT_TRUE(fonts->toolTip().isEmpty());
        EXPECT_EQ(f.saved()["outputFontFamily"], c.family); // shown, not written

        // first() must not be called on an empty list, so the test stops here if no monospace
        // family was found.
        ASSERT_FALSE(design::monospaceFontFamilies().isEmpty());
        // An actual choice, unlike mere showing, replaces the stored family, and the note about
        // the substitute goes away.
        choose(fonts, design::monospaceFontFamilies().first());
        EXPECT_EQ(f.saved()["outputFontFamily"], design::monospaceFontFamilies().first().toStdString());
        EXPECT_TRUE(fonts->toolTip().isEmpty());
    }
}

TEST(GeneralSettings, AStoredSizeOutOfRangeShowsAsTheSizeInUse) {
    const struct {
        double stored;
        const char* shown;
    } cases[] = {{1e9, "72"}, {0.25, "1"}, {14.5, "14.5"}};
    for (const auto& c : cases) {
        SettingsFixture f(nlohmann::json{{"outputFontSize", c.stored}});
        auto view = openGeneral(f);
        // The expected text is formatted in the current locale, as the field's is: 14.5 reads
        // "14,5" where the decimal sign is a comma.
        EXPECT_EQ(child<QLineEdit>(view.get(), "fontSizeField")->text(), QLocale().toString(QString(c.shown).toDouble()))
            << c.stored;
        // Closing comes first, so that a clamped size written back on closing would be caught: 1e9
        // has to stay stored although 72 is shown.
        view.reset();
        EXPECT_EQ(f.saved()["outputFontSize"], c.stored); // shown, not written
    }
}

TEST(GeneralSettings, SizeFieldTakesOneToSeventyTwoAndTheStepperKeepsToEightToTwentyFour) {
    SettingsFixture f;
    auto view = openGeneral(f);
    auto* field = child<QLineEdit>(view.get(), "fontSizeField");
    auto* preview = child<FontPreview>(view.get(), "fontPreview");
    // The preview's height at the default size of 12, taken before any edit as the baseline for
    // the comparison at 30.
    const int smallHeight = preview->sizeHint().height();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "30");
    EXPECT_EQ(f.store->outputFontSize(), 30); // the value at once ...
    EXPECT_FALSE(f.saved().contains("outputFontSize")); // ... the file a little later
    // The save is delayed, so the test polls for the key instead of reading it straight away.
    ASSERT_TRUE(test::waitFor([&] { return f.saved().contains("outputFontSize"); }, 5000));
    EXPECT_EQ(f.saved()["outputFontSize"], 30);
    EXPECT_GT(preview->sizeHint().height(), smallHeight);

    // Text that is no number or lies outside 1 to 72; the store must keep the last good size, 30.
    // Typed key by key, "73" would first read as 7, which is a valid size, so each text goes in as
    // a single edit.
    for (const char* bad : {"abc", "-3", "0", "73", "1e9", "nan", "72.5"}) {
        field->selectAll();
        field->insert(bad); // as pasted: one edit
        EXPECT_EQ(f.store->outputFontSize(), 30) << bad;
    }
    QTest::keyClick(field, Qt::Key_Return); // leaving puts the size back
    EXPECT_EQ(field->text(), "30");

    auto* up = child<QToolButton>(view.get(), "fontSizeStepUp");
    auto* down = child<QToolButton>(view.get(), "fontSizeStepDown");
    // 30 is valid in the field but above the stepper's top of 24, so stepping up is off and one
    // step down lands on 24, not 29.
    EXPECT_FALSE(up->isEnabled());
    click(down);
    EXPECT_EQ(f.store->outputFontSize(), 24);
    EXPECT_EQ(field->text(), "24");
    field->selectAll();
    QTest::keyClicks(field, "8.5");
    // One step down from 8.5 would be 7.5, which is held at the stepper's lower end, 8; there the
    // button switches off.
    click(down);
    EXPECT_EQ(f.store->outputFontSize(), 8);
    EXPECT_FALSE(down->isEnabled());
    // Writes the delayed size now, so the check below needs no waiting.
    view->flushPendingWrites();
    EXPECT_EQ(f.saved()["outputFontSize"], 8);
}

TEST(GeneralSettings, FontSizeParsingAndStepping) {
    // Fixed locales keep the results independent of the machine's settings: the same 12.5 is
    // written with a point in one and a comma in the other.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(parseFontSize("12.5", english), 12.5);
    EXPECT_EQ(parseFontSize("12,5", german), 12.5);
    // Surrounding spaces are ignored, and both ends of the range, 72 here and 1 below, are
    // accepted.
    EXPECT_EQ(parseFontSize(" 72 ", english), 72);
    EXPECT_EQ(parseFontSize("1", english), 1);
    for (const char* bad : {"", "0.5", "72.5", "x", "-1", "inf"}) EXPECT_FALSE(parseFontSize(bad, english)) << bad;
    // A size outside 8 to 24 goes to the nearest end, even against the direction asked for: up
    // from 30 gives 24, and down from 3 gives 8. Inside the range a step is 1.
    EXPECT_EQ(steppedFontSize(30, true), 24);
    EXPECT_EQ(steppedFontSize(3, false), 8);
    EXPECT_EQ(steppedFontSize(12, true), 13);
    // Readers clamp what the file holds.
    EXPECT_EQ(design::clampedOutputFontSize(500), 72);
    EXPECT_EQ(design::clampedOutputFontSize(-4), 1);
    // Zero is not raised to the minimum of 1 like a negative size; it gives the default, 12.
    EXPECT_EQ(design::clampedOutputFontSize(0), 12);
    // outputFont limits the size itself, so a caller passing an unchecked 1000 still gets 72
    // pixels.
    EXPECT_EQ(design::outputFont("No Such Family", 1000).pixelSize(), 72);
}

TEST(GeneralSettings, ClearingTheHistoryAsksFirst) {
    SettingsFixture f;
    f.state->recordAdHocHistory("npm run dev", "/tmp");
    auto view = openGeneral(f);
    EXPECT_EQ(testing::labelText(view.get(), "historyCountLabel"), "1 entries");
    auto* clear = child<QAbstractButton>(view.get(), "clearHistoryButton");
    ASSERT_TRUE(clear->isEnabled());
    click(clear);
    // Stops the test if no alert is waiting, since the lines below index the first one.
    ASSERT_EQ(f.fakes.dialogs.pendingAlerts.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.alerts[0].title, "Clear Command History?");
    EXPECT_EQ(f.fakes.dialogs.alerts[0].message, "This will remove all ad-hoc command history. This cannot be undone.");
    f.fakes.dialogs.answerAlert(0); // Cancel
    // Cancelling must leave the entry in place, so the second click has something to clear.
    EXPECT_EQ(f.state->adHocHistory().size(), 1u);
    click(clear);
    f.fakes.dialogs.answerAlert(1); // Clear
    EXPECT_TRUE(f.state->adHocHistory().empty());
    // The open view follows the change in the state: the count and the button update without
    // reopening the page.
    EXPECT_EQ(testing::labelText(view.get(), "historyCountLabel"), "0 entries");
    EXPECT_FALSE(clear->isEnabled());
}

TEST(GeneralSettings, MonospaceFamiliesAreInstalledFixedFonts) {
    const QStringList& families = design::monospaceFontFamilies();
    // Comparing addresses shows that both calls return the same list object, not an equal copy.
    EXPECT_EQ(&families, &design::monospaceFontFamilies()); // computed once
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    for (const QString& family : families) {
        EXPECT_TRUE(design::isFontFamilyInstalled(family)) << family.toStdString();
        QFontMetricsF metrics(design::outputFont(family, 12));
        // In a fixed-width font "W" and "i" advance equally, while in a proportional one "W" is
        // clearly wider. The tolerance only absorbs rounding.
        EXPECT_NEAR(metrics.horizontalAdvance('W'), metrics.horizontalAdvance('i'), 0.01) << family.toStdString();
    }
    // A missing family falls back to a fixed-pitch font, not to a proportional one.
    QFontMetricsF fallback(design::outputFont("No Such Family", 12));
    // The same width test on a name that is not installed, so output columns stay aligned even
    // with a missing font.
    EXPECT_NEAR(fallback.horizontalAdvance('W'), fallback.horizontalAdvance('i'), 0.01);
}

} // namespace
} // namespace runyard
