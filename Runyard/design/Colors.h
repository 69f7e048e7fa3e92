#pragma once
// The app's named colours. Opaque sRGB unless said otherwise; made once on first use and shared.
// The "system" colours and text colours come from one fixed table (the app is always dark); the app
// palette is built from the same table.
#include <QColor>

namespace runyard {
class ProcessStatus;
}

namespace runyard::design {

struct Color {
    // Named colours of the app.
    static const QColor& accentGreen();        // 48, 209, 88: "Installed" badges
    static const QColor& mutedGray();          // 152, 152, 157: "Not Installed" badges
    static const QColor& accentRed();          // 255, 69, 58: error lines of the output, danger outlines, error symbols
    static const QColor& accentBlue();         // 10, 132, 255: accents (focus ring, drop line, check marks)
    static const QColor& terminalBackground(); // 34, 34, 34
    static const QColor& terminalText();       // 222, 222, 222

    // The accent and the red where they meet text, each reading at 4.5:1 or more: a darker blue filled
    // behind white labels (primary buttons, a search toggle that is on), a lighter blue for text and
    // its symbols on the dark surfaces (links, matched letters, link-like buttons), and a lighter red
    // for text (danger buttons' labels, a crashed run's name and badge).
    static const QColor& accentFill(); // 0, 100, 224
    static const QColor& accentText(); // 90, 170, 255
    static const QColor& redText();    // 255, 130, 120

    // Search match backgrounds: systemYellow at alpha 0.3 (the output's light text reads on it) and
    // 0.8 (the current match, with dark text).
    static const QColor& searchHighlight();
    static const QColor& currentSearchHighlight();

    // System colours (dark appearance).
    static const QColor& systemRed();
    static const QColor& systemOrange();
    static const QColor& systemYellow();
    static const QColor& systemGreen();
    static const QColor& systemMint();
    static const QColor& systemTeal();
    static const QColor& systemCyan();
    static const QColor& systemBlue();
    static const QColor& systemIndigo();
    static const QColor& systemPurple();
    static const QColor& systemPink();
    static const QColor& systemBrown();
    static const QColor& systemGray();

    // Text colours (opaque). Primary, secondary and tertiary text, and selected text on either selection
    // background, read at 4.5:1 or more on the window, control and terminal backgrounds; disabled text
    // is dimmer on purpose.
    static const QColor& primaryText();
    static const QColor& secondaryText();
    static const QColor& tertiaryText();
    static const QColor& quaternaryText();
    static const QColor& selectedText();  // text on a selected row, list item or menu item
    static const QColor& disabledText();

    // Surfaces and lines.
    static const QColor& windowBackground();
    static const QColor& controlBackground();   // text fields, lists, secondary buttons
    static const QColor& buttonBackground();
    static const QColor& separator();           // outlines and rules
    static const QColor& selectedContentBackground(); // selected rows with focus
    static const QColor& unemphasizedSelectedContentBackground(); // selected rows without focus
};

// The colour of a process status: crashed 255,59,48; running 52,199,89; stopped 142,142,147;
// starting, running pre-command and restarting 255,204,0.
QColor statusColor(const ProcessStatus& status);
// The same colour for a status written out (a name, a badge's label): lighter where the status colour
// itself reads under 4.5:1 on the dark surfaces or on its own tint (a badge's fill): crashed in
// redText, running 80,215,115, stopped 174,174,178; the yellow as it is.
QColor statusTextColor(const ProcessStatus& status);

// `color` with its alpha multiplied by `opacity` (0-1).
QColor withOpacity(const QColor& color, qreal opacity);

} // namespace runyard::design
