#pragma once
// The command editor's form as plain values, and the rules over it: loading a record, the messages
// shown while typing, completeness, the record a save writes, and the decisions of the .env imports.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "Runyard/engine/state/CommandEdit.h"
#include "shared/catalogue/CommandConfig.h"

namespace runyard::editor {

struct CommandForm {
    QString name;
    QString preCommand;
    QString commandText;
    QString workingDirectory = QStringLiteral("~");
    bool autoRestart = false;
    int64_t restartDelaySeconds = 5;
    EnvironmentVariables environmentVariables;
    std::optional<QString> customIconType;

    // The form of a stored record (a missing pre-command is an empty field).
    static CommandForm fromCommand(const CommandConfig& command);
};

using DirectoryTest = std::function<bool(const QString& path)>;

// ShellLauncher's test: the path, with a leading "~" expanded, is an existing folder.
bool isExistingDirectory(const QString& path);

// The messages for the form, in order (empty when there is nothing to say). The directory is tested
// exactly as typed.
QStringList validate(const CommandForm& form, const DirectoryTest& directoryExists = isExistingDirectory);

// Name, command and working directory each hold a visible character.
bool isFormComplete(const CommandForm& form);

// The record a save hands to the state. `current` is the record with the edited command's id as the
// state holds it now (else the command the editor was opened with; none for a new command): its id,
// sort order, creation and last run times are kept, the form's fields are written over it.
CommandConfig buildRecord(const CommandForm& form, const std::optional<CommandConfig>& current);

// The fields the form changes in the record the editor was opened with (what saving the form as it
// was loaded would write counts as unchanged).
CommandFields editedFields(const CommandForm& form, const CommandConfig& opened);

// The saved record with this id in `savedCommands`, else `opened` itself.
std::optional<CommandConfig> currentRecord(const std::vector<CommandConfig>& savedCommands,
                                           const std::optional<CommandConfig>& opened);

// Whether the automatic import may look at the folder at all: nothing imported yet and no variables.
bool mayAutoImport(const CommandForm& form, bool didAutoImport);

// The automatic import of the folder's .env files: the merged variables, or none when the rules say
// nothing is imported (variables present, an import already done, no such folder, nothing found).
std::optional<EnvironmentVariables> autoImportVariables(const CommandForm& form, bool didAutoImport,
                                                       const DirectoryTest& directoryExists = isExistingDirectory);

// "Imported 3 variables from .env" (automatic) or "Imported 1 variable" (a chosen file).
QString importNotice(size_t count, bool fromFolder);

} // namespace runyard::editor
