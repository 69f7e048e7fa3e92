#pragma once
// Interprets the escape sequences of one output line: colour (SGR) sequences become style runs,
// operating-system commands (titles, hyperlinks) are removed, every other escape stays as text.
// Styles never carry over from one line to the next. Pure functions, safe on any thread.
#include <QColor>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace runyard {

struct AnsiStyleState {
    std::optional<QColor> foreground; // absent: the line's default colour
    std::optional<QColor> background;
    bool bold = false;
    bool dim = false;
    bool underline = false;
    bool strikethrough = false;

    void reset() { *this = AnsiStyleState{}; }
    bool operator==(const AnsiStyleState&) const = default;
};

// A stretch of the plain text drawn in one style.
struct AnsiStyledRun {
    int start = 0;
    int length = 0;
    AnsiStyleState style;
};

// A line with its interpreted sequences removed, and the styles of its stretches (in order,
// covering the plain text without gaps).
struct AnsiStyledLine {
    QString plain;
    std::vector<AnsiStyledRun> runs;
};

namespace AnsiStyler {

// Keys 30-37 and 90-97.
QColor standardColor(int code);
QColor brightColor(int code);
// The 256-colour palette: 16 system colours, the 6x6x6 cube, the grey ramp; above 255 white.
QColor color256(qint64 index);

// Applies the parameters of one SGR sequence (the text between "[" and "m").
void applyCodes(QStringView parameters, AnsiStyleState& state);

// The plain text and style runs of one line.
AnsiStyledLine render(QStringView text);

// The plain text's length in UTF-16 code units without building it when the line has no escape.
qsizetype plainLength(QStringView text);
// The same for a line given as UTF-8 bytes, without converting it (unless it has an operating-system
// command).
qsizetype plainLengthUtf8(const char* data, size_t size);

} // namespace AnsiStyler

} // namespace runyard
