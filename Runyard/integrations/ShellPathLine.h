#pragma once
// The line a user adds to a shell's start-up file so that ~/.local/bin (where the command-line tool is
// linked) is on its PATH: shown by the CLI Tools tab and in "CLI Tools Installed", and copied by both.
#include <QString>

namespace runyard {

// fish's own form for "fish", else the export line every other shell reads.
QString pathLine(const QString& shellName);

} // namespace runyard
