/*
 * Builds one row of three widgets: an icon, a line edit that takes the spare width, and a close
 * button. The keys from paletteRoutedKeys() are registered on the field, so the palette can act on
 * them while the user types. A click on the button is passed on as closeRequested; nothing here
 * closes a window, that is left to whoever connects to the signal.
 */
#include "Runyard/palette/PaletteSearchBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/palette/PaletteKeys.h"

namespace runyard::palette {

using design::Color;

PaletteSearchBar::PaletteSearchBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* magnifier = new QLabel(this);
    magnifier->setPixmap(design::glyphPixmap(QStringLiteral("magnifyingglass"), 18, Color::secondaryText(),
                                             devicePixelRatioF()));
    layout->addWidget(magnifier);

    field_ = new design::RoutedLineEdit(this);
    field_->setObjectName(QStringLiteral("paletteSearchField"));
    field_->setPlaceholderText(QStringLiteral("Search or type a command..."));
    field_->setFrame(false);
    field_->setFont(design::systemFont(16));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // palette() gives read-only access, so a copy is changed and set back. The transparent base
    // lets the bar's own background show behind the text.
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::PlaceholderText, Color::tertiaryText());
    field_->setPalette(fieldPalette);
    field_->setRoutedKeys(paletteRoutedKeys());
    layout->addWidget(field_, 1);

    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("paletteCloseButton"));
    closeButton_->setAutoRaise(true);
    // Without this, a click could take the keyboard focus away from the search field.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setIcon(design::glyphIcon(QStringLiteral("xmark.circle.fill"), Color::tertiaryText()));
    closeButton_->setIconSize(QSize(16, 16));
    closeButton_->setToolTip(QStringLiteral("Close"));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(closeButton_, &QToolButton::clicked, this, &PaletteSearchBar::closeRequested);
    layout->addWidget(closeButton_);
}

} // namespace runyard::palette
