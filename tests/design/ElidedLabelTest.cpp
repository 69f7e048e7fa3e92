// The one-line label that cuts with "…": a text given the width it asks for is drawn whole.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/ElidedLabel.h"

namespace runyard::design {
namespace {

// Widths of text are fractions of a pixel; the label's wish must round up, or a short word at exactly
// the asked width is cut to its first letter and "…".
TEST(ElidedLabel, AtTheWidthItAsksForItShowsItsWholeText) {
    const QFont fonts[] = {systemFont(13, QFont::DemiBold), systemFont(11), systemFont(13, QFont::Normal, true)};
    const char* texts[] = {"web", "api", "Wx", "worker", "ilil", "Dev server (watch)"};
    for (const QFont& font : fonts)
        for (const char* text : texts) {
            ElidedLabel label;
            label.setFont(font);
            label.setText(QString::fromUtf8(text));
            label.resize(label.sizeHint());
            EXPECT_EQ(label.shownText(), QString::fromUtf8(text))
                << text << " in " << font.family().toStdString() << " " << font.pixelSize();
            label.resize(label.sizeHint().width() / 2, label.height());
            EXPECT_TRUE(label.isElided()) << text;
        }
}

} // namespace
} // namespace runyard::design

namespace runyard::design {
namespace {

// A line too wide is drawn in the first shorter form that fits, in the same face; the last is cut.
TEST(ElidedLabel, ATooWideLineTakesTheFirstShorterFormThatFitsThenIsCut) {
    ElidedLabel label;
    label.setFont(systemFont(11, QFont::DemiBold));
    const QStringList forms = {"ONE (3, 40 MB)", "ONE (3, 40M)"};
    label.setText("ONE (3, 40.2 MB)", forms);
    const QFontMetrics metrics(label.font());
    const struct {
        int width;
        QString shown;
    } cases[] = {{metrics.horizontalAdvance("ONE (3, 40.2 MB)") + 1, "ONE (3, 40.2 MB)"},
                 {metrics.horizontalAdvance("ONE (3, 40 MB)") + 1, "ONE (3, 40 MB)"},
                 {metrics.horizontalAdvance("ONE (3, 40M)") + 1, "ONE (3, 40M)"},
                 {metrics.horizontalAdvance("ONE (3") + 1, metrics.elidedText("ONE (3, 40M)", Qt::ElideRight,
                                                                            metrics.horizontalAdvance("ONE (3") + 1)}};
    for (const auto& c : cases) {
        label.resize(c.width, label.sizeHint().height());
        EXPECT_EQ(label.shownText(), c.shown) << c.width;
        EXPECT_EQ(label.text(), "ONE (3, 40.2 MB)");
        EXPECT_EQ(label.toolTip(), "ONE (3, 40.2 MB)");
    }
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
}

} // namespace
} // namespace runyard::design
