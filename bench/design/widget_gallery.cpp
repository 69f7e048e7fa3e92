// Shows every small widget of the design system in each of its states and saves a grab of it.
// Usage: design_widget_gallery [output.png]   (default /tmp/runyard-widget-gallery.png)
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Runyard/design/AppStyle.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/Buttons.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/design/widgets/HighlightedText.h"
#include "Runyard/design/widgets/StatusBadge.h"
#include "Runyard/design/widgets/StatusIndicator.h"

using namespace runyard;
using namespace runyard::design;

namespace {

// The label is made without a parent; the layout it is added to hands it to the window, which then
// owns it. The palette is copied, changed and set back, so only this label's text colour differs.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Font::sectionHeader());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Color::secondaryText());
    label->setPalette(palette);
    return label;
}

// The stretch at the end takes up the spare width, so the widgets keep their natural size and stay
// together on the left. The layout and its widgets have no parent until the caller adds the row to
// the window's layout, which makes the window their owner.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(10);
    for (auto* widget : widgets) layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch();
    return layout;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform when it is made. A value from
    // the environment wins, so the gallery can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyAppStyle(app);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/runyard-widget-gallery.png");

    // On the stack and declared after app, so it and the widgets it owns are destroyed while the
    // application object still exists.
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    layout->addWidget(caption("BUTTONS (normal, pressed, with glyph, disabled)"));
    auto* pressed = new PrimaryButton("Pressed");
    // Sets the pressed look directly, with no mouse event, so it stays until the grab is taken.
    pressed->setDown(true);
    auto* withGlyph = new SecondaryButton("Save as Command");
    withGlyph->setGlyph("square.and.arrow.down");
    auto* disabled = new PrimaryButton("Disabled");
    disabled->setEnabled(false);
    layout->addLayout(row({new PrimaryButton("Restart"), pressed, new SecondaryButton("Edit"), withGlyph,
                           new DangerButton("Force Stop"), disabled}));

    layout->addWidget(caption("FIND BAR (toggles off and on, navigation enabled, pressed, disabled)"));
    auto* on = new SearchToggleButton("Aa");
    // Placed beside an unchecked button with the same "Aa" label, so the two states can be
    // compared directly.
    on->setChecked(true);
    auto* navPressed = new SearchNavButton("chevron.down");
    navPressed->setDown(true);
    auto* navDisabled = new SearchNavButton("chevron.up");
    navDisabled->setEnabled(false);
    layout->addLayout(row({new SearchToggleButton("Aa"), on, new SearchToggleButton(".*"), new SearchNavButton("chevron.up"),
                           navPressed, navDisabled, new SearchNavButton("xmark")}));

    layout->addWidget(caption("STATUS"));
    // Indicator and badge of a row are built from the same status, so a mismatch between the two
    // shows at once. The numbers given to crashed and restarting are sample values.
    for (const auto& status : {ProcessStatus::running(), ProcessStatus::stopped(), ProcessStatus::crashed(137),
                               ProcessStatus::restarting(3), ProcessStatus::starting(), ProcessStatus::runningPreCommand()})
        layout->addLayout(row({new StatusIndicator(status), new StatusBadge(status)}));

    layout->addWidget(caption("COMMAND ICONS (14, 16, 20)"));
    // The list mixes plain commands with an absolute path and one that follows a "cd ... &&". Each
    // is drawn at three sizes beside its own text, so icon and command can be compared.
    for (const char* command : {"npm run dev", "python3 manage.py runserver", "/opt/homebrew/bin/redis-server",
                                "swift run", "cd web && make", "docker compose up"}) {
        auto* text = new QLabel(QString::fromUtf8(command));
        text->setTextFormat(Qt::PlainText);
        text->setFont(Font::commandText());
        layout->addLayout(row({new CommandIcon(QString::fromUtf8(command), std::nullopt, 14),
                               new CommandIcon(QString::fromUtf8(command), std::nullopt, 16),
                               new CommandIcon(QString::fromUtf8(command), std::nullopt, 20), text}));
    }

    layout->addWidget(caption("HIGHLIGHTED TEXT"));
    // The text has "Server" and the search "server", so this row shows how a difference in case is
    // handled. The next one has three separate matches in a single word.
    layout->addWidget(new HighlightedText("Django Server", "server"));
    layout->addWidget(new HighlightedText("banana", "a"));
    // Shows whether the tags and the ampersand appear as typed instead of being read as markup.
    layout->addWidget(new HighlightedText("<b>not bold</b> & <i>markup</i>", "bold"));
    // Lower-casing "İ" can make the text longer, which would shift a match position found in a
    // lower-cased copy. It stands before the match, so such a shift would show as a highlight in
    // the wrong place.
    layout->addWidget(new HighlightedText(QString::fromUtf8("İstanbul web server 🚀"), "WEB"));
    // 4 x 45 + 6 = 186 characters, far more than fit in 300 pixels, with "long" in each repeat:
    // matches fall both in the part that fits and beyond it.
    auto* elided = new HighlightedText(QString("A very long command name that goes on and on ").repeated(4) + "needle", "long");
    elided->setMaximumWidth(300);
    layout->addWidget(elided);

    // The width is fixed and the height comes from the layout, so added rows make the picture
    // taller without a change here.
    window.resize(640, window.sizeHint().height());
    window.show();
    // Handles the events that show has queued, so the widgets are laid out before the grab. The
    // event loop itself is never entered; the program ends once the picture is saved.
    app.processEvents();
    if (!window.grab().save(output)) {
        fprintf(stderr, "could not write %s\n", qPrintable(output));
        return 1;
    }
    printf("wrote %s\n", qPrintable(output));
    return 0;
}
