/*
 * Chooses the PATH line by exact shell name, leaving `$HOME` for the user's shell to expand.
 */
#include "Runyard/integrations/ShellPathLine.h"

namespace runyard {

QString pathLine(const QString& shellName) {
    if (shellName == u"fish") return QStringLiteral("set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths");
    return QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"");
}

} // namespace runyard
