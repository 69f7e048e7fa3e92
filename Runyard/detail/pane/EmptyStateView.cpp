/*
 * Builds the centred placeholder with its symbol, title, hint and button. Everything is fixed at
 * construction; the one live part is the button, which acts through the AppState and leaves
 * showing the palette to whatever watches that state.
 */
#include "Runyard/detail/pane/EmptyStateView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/widgets/StyledButton.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard {

EmptyStateView::EmptyStateView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    // The pixel ratio is passed so the symbol can be drawn sharply on a scaled display.
    symbol->setPixmap(design::glyphPixmap(QStringLiteral("terminal"), 56, design::Color::tertiaryText(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("No commands running"), this);
    title->setFont(design::systemFont(17, QFont::Medium));
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(this);
    hint->setTextFormat(Qt::RichText); // the app's own text, with the key and the plus in bold
    hint->setText(QStringLiteral("Press <b>Ctrl+K</b> or click <b>+</b> to start<br>a saved command"));
    hint->setFont(design::Font::body());
    hint->setAlignment(Qt::AlignCenter);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, design::Color::secondaryText());
    hint->setPalette(palette);
    texts->addWidget(hint, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    browse_ = new design::PrimaryButton(QStringLiteral("Browse Commands"), this);
    connect(browse_, &QAbstractButton::clicked, this, [this] {
        // The query is emptied first, so the palette does not open on results of an earlier
        // search.
        state_.setSearchQuery(QString());
        state_.setCommandPaletteVisible(true);
    });
    auto* buttonBox = new QVBoxLayout();
    // The extra 8 comes on top of the column's spacing of 20, so the button sits 28 below the
    // hint.
    buttonBox->setContentsMargins(0, 8, 0, 0);
    buttonBox->addWidget(browse_, 0, Qt::AlignHCenter);
    column->addLayout(buttonBox);
    column->addStretch(1);
}

} // namespace runyard
