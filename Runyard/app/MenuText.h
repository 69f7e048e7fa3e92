#pragma once
// Texts as menus show them: user names never carry mnemonics or line breaks.
#include <QString>
#include <string>

namespace runyard::menutext {

// "&" doubled (so it shows instead of marking a mnemonic), line breaks and tabs as blanks.
QString escaped(const QString& text);
// A process's name in the Stop/Force Stop/Restart/Dismiss/Delete titles: the name when it has at most
// 30 user-perceived characters, else its first 27 followed by "...".
QString shortName(const std::string& displayName);

} // namespace runyard::menutext
