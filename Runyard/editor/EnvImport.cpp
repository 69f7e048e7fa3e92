/*
 * Turns one file path into variables and the message to show for them; an unreadable file and one
 * without variables both give an empty set, so only the notice tells them apart.
 */
#include "Runyard/editor/EnvImport.h"

#include "Runyard/editor/CommandForm.h"
#include "Runyard/editor/EnvFileLoader.h"

namespace runyard::editor {

EnvFileImport readEnvFileForImport(const QString& path) {
    EnvFileImport result;
    const std::optional<QString> text = EnvFileLoader::readTextFile(EnvFileLoader::expandTilde(path));
    if (!text) {
        result.notice = QStringLiteral("Could not read file");
        return result;
    }
    result.variables = EnvFileLoader::parse(*text);
    result.notice = result.variables.empty() ? QStringLiteral("No variables found")
                                             : importNotice(result.variables.size(), false);
    return result;
}

} // namespace runyard::editor
