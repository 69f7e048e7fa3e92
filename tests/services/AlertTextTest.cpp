// Alert texts are broken between words and paths after a "/", never inside a word; alerts are wide
// enough to read, fixed in size, and carry the app's own icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <algorithm>

#include "Runyard/design/AppStyle.h"
#include "Runyard/services/AlertText.h"
#include "Runyard/services/DialogService.h"

namespace runyard::ui {
namespace {

TEST(AlertText, BreaksBetweenWordsAndLongPathsAfterASlashOnly) {
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QStringLiteral("x")) * 30;
    const QString path = QStringLiteral("/tmp/verify-G/c27/a-rather-long-folder-name/and-another-one/runyard.sqlite");
    const struct {
        QString text;
        std::vector<QString> wholeWords; // each must stand on one line
    } cases[] = {
        {QStringLiteral("This removes every ad-hoc command from the history of the palette and cannot be undone."),
         {QStringLiteral("ad-hoc"), QStringLiteral("palette")}},
        {QStringLiteral("The database at ") + path + QStringLiteral(" could not be opened."),
         {QStringLiteral("verify-G/"), QStringLiteral("a-rather-long-folder-name/"), QStringLiteral("runyard.sqlite")}},
        {QStringLiteral("First line\nSecond line stays its own"), {QStringLiteral("First line")}},
        {QStringLiteral("Unbreakable-word-with-no-slash-that-is-much-wider-than-a-line stands alone"),
         {QStringLiteral("Unbreakable-word-with-no-slash-that-is-much-wider-than-a-line")}},
    };
    for (const auto& c : cases) {
        const QString wrapped = wrapAlertText(c.text, metrics, width);
        QString joined = wrapped;
        EXPECT_EQ(joined.remove('\n').remove(' '), QString(c.text).remove('\n').remove(' ')) << wrapped.toStdString();
        const QStringList lines = wrapped.split('\n');
        for (const QString& word : c.wholeWords)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(word); }))
                << word.toStdString() << " is cut in:\n" << wrapped.toStdString();
        for (const QString& line : lines) {
            if (metrics.horizontalAdvance(line) <= width) continue;
            // Only a single unbreakable piece may be wider than a line.
            EXPECT_FALSE(line.contains(' ')) << line.toStdString();
            EXPECT_EQ(line.count('/'), line.endsWith('/') ? 1 : 0) << line.toStdString();
        }
    }
    // A path piece ends at its slash: the next line starts with the next folder's name.
    const QStringList lines = wrapAlertText(path, metrics, width).split('\n');
    ASSERT_GT(lines.size(), 1);
    for (int i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].endsWith('/')) << lines[i].toStdString();
}

TEST(AlertText, AnAlertIsAtLeast400PxWideFixedInSizeWithItsTextUncut) {
    WidgetDialogService dialogs;
    Alert alert;
    alert.title = QStringLiteral("Clear History?");
    alert.message = QStringLiteral("This removes every ad-hoc command from the history.");
    dialogs.showAlert(nullptr, alert, [](int) {});
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->width(), alertMinimumWidth);
    EXPECT_EQ(box->minimumSize(), box->maximumSize()); // not resizable
    EXPECT_EQ(box->iconPixmap().toImage(), design::alertIcon(alert.style, box->devicePixelRatioF()).toImage());
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->text(), alert.message); // short enough for one line
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(alert.message));
    box->close();
}

} // namespace
} // namespace runyard::ui
