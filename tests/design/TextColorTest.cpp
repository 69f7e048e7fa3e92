// design::setTextColor: the text of every kind of widget the windows colour is drawn in that colour.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <functional>
#include <memory>

#include "PixelSupport.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/TextColor.h"

using namespace runyard::design;
using namespace runyard::testing;

// Checks that setTextColor changes the colour in which text really reaches the pixels, for a plain
// label, a selectable label and a tool button. Each case makes a fresh widget, renders it first to
// show that the red is absent, then applies the colour and renders again.
TEST(TextColor, LabelsAndButtonsDrawTheirTextInIt) {
    const QColor background(30, 30, 31);
    const QColor red(255, 69, 58);
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"label", [] { return std::make_unique<QLabel>(QStringLiteral("MMMM")); }},
        {"selectable label",
         [] {
             auto label = std::make_unique<QLabel>(QStringLiteral("MMMM"));
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             return label;
         }},
        {"tool button",
         [] {
             auto button = std::make_unique<QToolButton>();
             button->setText(QStringLiteral("MMMM"));
             return button;
         }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> widget = c.make();
        // Large bold letters have strokes wide enough to hold pixels in the full colour; in thin
        // ones antialiasing would mix the red with the background.
        widget->setFont(systemFont(24, QFont::Bold));
        EXPECT_FALSE(contains(grabOver(*widget, background), red, 40)) << c.kind << " before";
        setTextColor(widget.get(), red);
        EXPECT_TRUE(contains(grabOver(*widget, background), red, 40)) << c.kind;
    }
}
