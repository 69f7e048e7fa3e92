// The one-line label that cuts with "…": a text given the width it asks for is drawn whole.
#include <gtest/gtest.h>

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
        for (const char* text : texts)
            for (bool tightens : {false, true}) {
                ElidedLabel label;
                label.setFont(font);
                label.setTightensToFit(tightens);
                label.setText(QString::fromUtf8(text));
                label.resize(label.sizeHint());
                EXPECT_EQ(label.shownText(), QString::fromUtf8(text))
                    << text << " in " << font.family().toStdString() << " " << font.pixelSize();
                EXPECT_EQ(label.shownFont(), font) << text; // nothing to tighten either
                if (!tightens) {
                    label.resize(label.sizeHint().width() / 2, label.height());
                    EXPECT_TRUE(label.isElided()) << text;
                }
            }
}

} // namespace
} // namespace runyard::design
