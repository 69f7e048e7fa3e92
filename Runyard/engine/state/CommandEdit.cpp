/*
 * Compares and merges commands through one table that pairs each field's flag with its member, so
 * both operations cover the same fields.
 */
#include "Runyard/engine/state/CommandEdit.h"

namespace runyard {

namespace {

// Each edited field with the member that holds it.
template <class Visit> void forEachField(Visit&& visit) {
    // An editable field missing from this table would be neither detected as changed nor saved; a
    // new one also needs its own bit, and a wider mask in CommandFields::all().
    visit(CommandField::name, &CommandConfig::name);
    visit(CommandField::command, &CommandConfig::command);
    visit(CommandField::preCommand, &CommandConfig::preCommand);
    visit(CommandField::workingDirectory, &CommandConfig::workingDirectory);
    visit(CommandField::environmentVariables, &CommandConfig::environmentVariables);
    visit(CommandField::autoRestart, &CommandConfig::autoRestart);
    visit(CommandField::restartDelaySeconds, &CommandConfig::restartDelaySeconds);
    visit(CommandField::customIconType, &CommandConfig::customIconType);
}

} // namespace

CommandFields changedFields(const CommandConfig& before, const CommandConfig& after) {
    CommandFields changed;
    forEachField([&](CommandField field, auto member) {
        // A changed name (1) and autoRestart (32) combine to the bits 33.
        if (before.*member != after.*member) changed = changed | field;
    });
    return changed;
}

CommandConfig applyEdit(const CommandConfig& stored, const CommandConfig& edited, CommandFields changed) {
    // Starting from the stored record keeps every member outside the table, and every field not
    // flagged, as stored.
    CommandConfig result = stored;
    forEachField([&](CommandField field, auto member) {
        if (changed.has(field)) result.*member = edited.*member;
    });
    return result;
}

} // namespace runyard
