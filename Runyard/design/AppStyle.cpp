/*
 * Gives the whole application its look in one call: alert icons, style, palette, default font and
 * two focus helpers. The palette is built from the shared colour table plus a few fixed greys, and
 * alertIcon is registered with the dialog service, which can then obtain symbols through that
 * function. The application object must exist first, and it owns the style and helpers.
 */
#include "Runyard/design/AppStyle.h"

#include <QApplication>
#include <QPalette>

#include "Runyard/design/Colors.h"
#include "Runyard/design/FocusRing.h"
#include "Runyard/design/FocusScrolling.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/RunyardStyle.h"
#include "Runyard/services/DialogService.h"

namespace runyard::design {

QPalette appPalette() {
    QPalette palette;
    // Leaves the Disabled group alone; roles set this way get their disabled colour further down.
    // Roles set with setAll look the same in every state.
    auto setBoth = [&](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    };
    auto setAll = [&](QPalette::ColorRole role, const QColor& color) { palette.setColor(QPalette::All, role, color); };

    setAll(QPalette::Window, Color::windowBackground());
    setAll(QPalette::Base, Color::controlBackground());
    setAll(QPalette::AlternateBase, QColor(36, 36, 38));
    setAll(QPalette::Button, Color::buttonBackground());
    setAll(QPalette::ToolTipBase, Color::buttonBackground());
    setAll(QPalette::Light, QColor(86, 86, 90));
    setAll(QPalette::Midlight, QColor(70, 70, 73));
    setAll(QPalette::Mid, Color::separator());
    setAll(QPalette::Dark, QColor(22, 22, 23));
    setAll(QPalette::Shadow, QColor(0, 0, 0));
    setAll(QPalette::Link, Color::accentText());
    setAll(QPalette::LinkVisited, Color::systemPurple());
    setAll(QPalette::BrightText, Color::accentRed());
    setAll(QPalette::HighlightedText, Color::selectedText());

    setBoth(QPalette::WindowText, Color::primaryText());
    setBoth(QPalette::Text, Color::primaryText());
    setBoth(QPalette::ButtonText, Color::primaryText());
    setBoth(QPalette::ToolTipText, Color::primaryText());
    setBoth(QPalette::PlaceholderText, Color::tertiaryText());
    palette.setColor(QPalette::Active, QPalette::Highlight, Color::selectedContentBackground());
    // The selection changes fill when its window loses focus, while HighlightedText is the same in
    // both states, so that text colour has to read on both fills.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Color::unemphasizedSelectedContentBackground());

    palette.setColor(QPalette::Disabled, QPalette::WindowText, Color::disabledText());
    palette.setColor(QPalette::Disabled, QPalette::Text, Color::disabledText());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Color::disabledText());
    palette.setColor(QPalette::Disabled, QPalette::ToolTipText, Color::disabledText());
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, Color::quaternaryText());
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Color::unemphasizedSelectedContentBackground());
    return palette;
}

QPixmap alertIcon(ui::Alert::Style style, qreal dpr) {
    constexpr int side = 48;
    switch (style) {
    case ui::Alert::Style::Informational: return glyphPixmap("info.circle.fill", side, Color::accentBlue(), dpr);
    case ui::Alert::Style::Critical: return glyphPixmap("xmark.circle.fill", side, Color::accentRed(), dpr);
    // Warning leaves the switch and shares the final return, so a value outside the enum also gets
    // the warning symbol.
    case ui::Alert::Style::Warning: break;
    }
    return glyphPixmap("exclamationmark.triangle.fill", side, Color::systemOrange(), dpr);
}

void applyAppStyle(QApplication& app) {
    ui::setAlertIconSource(alertIcon);
    // QApplication takes ownership of the style and deletes the one it replaces.
    app.setStyle(new RunyardStyle);
    app.setPalette(appPalette());
    app.setFont(Font::body());
    // Looks for an existing helper among the application's direct children first, so calling this
    // function again does not install a second one. The new object needs no pointer kept, because
    // its parent deletes it.
    if (!app.findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) new FocusRing(&app);
    if (!app.findChild<FocusScrolling*>(QString(), Qt::FindDirectChildrenOnly)) new FocusScrolling(&app);
}

} // namespace runyard::design
