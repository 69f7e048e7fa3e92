#pragma once
// The two terminal escape patterns, compiled once per run and shared by the link detector and the
// output view's colour renderer. Each is null when it could not be compiled.
class QRegularExpression;

namespace runyard {

// ESC "[" (digits ";")* digits? "m": a colour (SGR) sequence; group 1 holds the parameters.
const QRegularExpression* ansiColorPattern();

// ESC "]" then anything but BEL and ESC, ended by BEL, ESC "\" or the end of the text: an
// operating-system command such as a terminal hyperlink or a window title.
const QRegularExpression* ansiOscPattern();

} // namespace runyard
