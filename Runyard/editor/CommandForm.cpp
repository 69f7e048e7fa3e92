/*
 * Carries a command between its stored record and the editable form, and decides what may be saved
 * or imported. Loading runs through fromCommand and saving through buildRecord, which lays the
 * form over the newest copy of the record that currentRecord finds. editedFields uses both
 * directions, so it compares records that went through the same trimming. The functions keep no
 * state: the caller passes in the auto-import flag and the directory test, and must remember
 * itself that an import was done.
 */
#include "Runyard/editor/CommandForm.h"

#include "Runyard/design/FieldText.h"
#include "Runyard/editor/EnvFileLoader.h"
#include "Runyard/design/HorizontalSpace.h"
#include "Runyard/engine/supervision/ShellLauncher.h"

namespace runyard::editor {

CommandForm CommandForm::fromCommand(const CommandConfig& command) {
    CommandForm form;
    form.name = QString::fromStdString(command.name);
    form.preCommand = command.preCommand ? QString::fromStdString(*command.preCommand) : QString();
    form.commandText = QString::fromStdString(command.command);
    form.workingDirectory = QString::fromStdString(command.workingDirectory);
    form.autoRestart = command.autoRestart;
    form.restartDelaySeconds = command.restartDelaySeconds;
    form.environmentVariables = command.environmentVariables;
    if (command.customIconType) form.customIconType = QString::fromStdString(*command.customIconType);
    return form;
}

bool isExistingDirectory(const QString& path) { return ShellLauncher::isExistingDirectory(path.toStdString()); }

QStringList validate(const CommandForm& form, const DirectoryTest& directoryExists) {
    QStringList errors;
    if (design::isBlank(form.name)) errors << QStringLiteral("Name is required");
    if (design::isBlank(form.commandText)) errors << QStringLiteral("Command is required");
    // The directory test runs only on a field that is not blank, so at most one of the two folder
    // messages appears.
    if (design::isBlank(form.workingDirectory))
        errors << QStringLiteral("Working directory is required");
    else if (!directoryExists(form.workingDirectory))
        errors << QStringLiteral("Working directory does not exist");
    return errors;
}

bool isFormComplete(const CommandForm& form) {
    return !design::isBlank(form.name) && !design::isBlank(form.commandText) &&
           !design::isBlank(form.workingDirectory);
}

CommandConfig buildRecord(const CommandForm& form, const std::optional<CommandConfig>& current) {
    // Starting from a copy keeps the members the form does not hold, such as the id; a new command
    // starts from the defaults.
    CommandConfig record = current ? *current : CommandConfig{};
    record.name = design::trimHorizontalSpace(form.name).toStdString();
    record.command = design::trimHorizontalSpace(form.commandText).toStdString();
    // A pre-command of only spaces is stored as absent, and fromCommand shows that as an empty
    // field again.
    const QString preCommand = design::trimHorizontalSpace(form.preCommand);
    if (preCommand.isEmpty())
        record.preCommand.reset();
    else
        record.preCommand = preCommand.toStdString();
    // Not trimmed, unlike the name and command, so the saved path is exactly the text that
    // validate tested.
    record.workingDirectory = form.workingDirectory.toStdString();
    record.autoRestart = form.autoRestart;
    record.restartDelaySeconds = form.restartDelaySeconds;
    record.environmentVariables = form.environmentVariables;
    if (form.customIconType)
        record.customIconType = form.customIconType->toStdString();
    else
        record.customIconType.reset();
    record.updatedAt = platform::now();
    return record;
}

CommandFields editedFields(const CommandForm& form, const CommandConfig& opened) {
    // The baseline is rebuilt too: a stored name "web " becomes "web" on both sides and does not
    // count as a change.
    return changedFields(buildRecord(CommandForm::fromCommand(opened), opened), buildRecord(form, opened));
}

std::optional<CommandConfig> currentRecord(const std::vector<CommandConfig>& savedCommands,
                                           const std::optional<CommandConfig>& opened) {
    if (!opened) return std::nullopt;
    // The saved copy is preferred because it may have changed since the editor opened; a command
    // no longer in the list falls back to the opened one.
    for (const CommandConfig& saved : savedCommands)
        if (saved.id == opened->id) return saved;
    return opened;
}

bool mayAutoImport(const CommandForm& form, bool didAutoImport) {
    return form.environmentVariables.empty() && !didAutoImport;
}

std::optional<EnvironmentVariables> autoImportVariables(const CommandForm& form, bool didAutoImport,
                                                       const DirectoryTest& directoryExists) {
    // The flag and the variables are checked before the disk is touched. The result can still be
    // none after a candidate was found, when loadAll gets no variable out of it.
    if (!mayAutoImport(form, didAutoImport)) return std::nullopt;
    if (!directoryExists(form.workingDirectory)) return std::nullopt;
    if (EnvFileLoader::candidateFiles(form.workingDirectory).isEmpty()) return std::nullopt;
    return EnvFileLoader::loadAll(form.workingDirectory);
}

QString importNotice(size_t count, bool fromFolder) {
    // Only a count of 1 drops the "s", so 0 gives "Imported 0 variables".
    QString text = QStringLiteral("Imported %1 variable%2").arg(count).arg(count == 1 ? "" : "s");
    if (fromFolder) text += QStringLiteral(" from .env");
    return text;
}

} // namespace runyard::editor
