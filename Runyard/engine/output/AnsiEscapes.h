#pragma once
// The escape sequences the app takes out of output text: colour (SGR) sequences and operating-system
// commands (titles, hyperlinks). Every other escape stays as text. The output view's colour renderer
// walks the colour sequences with these rules, and the URL detector reads the plain text they leave.
// Pure functions, safe on any thread.
#include <QString>
#include <QStringView>

namespace runyard::ansi {

inline constexpr QChar escape(u'\x1b');

// The end (one past "m") of the colour sequence that starts with ESC at `at`, or -1. The sequence is
// ESC "[" (digits ";")* digits* "m": every ";" follows at least one digit.
qsizetype colorSequenceEnd(QStringView text, qsizetype at);

// Whether the text holds an ESC "]".
bool hasOsc(QStringView text);

// The text without its operating-system commands: ESC "]" then anything but BEL and ESC, ended by BEL,
// ESC "\" or the end of the text. One ended by another ESC is not a command and stays.
QString removeOsc(QStringView text);

// Walks the colour sequences of `text` (already without operating-system commands): calls
// `onText(start, length)` for each stretch of plain text and `onCodes(parameters)` for each sequence.
template <class OnText, class OnCodes> void forEachColorSequence(QStringView text, OnText onText, OnCodes onCodes) {
    qsizetype position = 0;
    for (qsizetype i = text.indexOf(escape); i >= 0; i = text.indexOf(escape, i + 1)) {
        const qsizetype end = colorSequenceEnd(text, i);
        if (end < 0) continue;
        if (i > position) onText(position, i - position);
        onCodes(text.mid(i + 2, end - 1 - (i + 2)));
        position = end;
        i = end - 1;
    }
    if (position < text.size()) onText(position, text.size() - position);
}

// The text without its operating-system commands and colour sequences.
QString plainText(QStringView text);

} // namespace runyard::ansi
