/*
 * Gives each kind of install failure its fixed user-facing text, passed to the base class as
 * what(), while kind_ lets a caller tell the cases apart without comparing text.
 */
#include "Runyard/integrations/InstallError.h"

namespace runyard {

namespace {

std::string cliMessage(CLIInstallError::Kind kind) {
    switch (kind) {
    case CLIInstallError::Kind::linkPathOccupied:
        return "~/.local/bin/runyard is a file or folder that Runyard did not make. Runyard only replaces "
               "or removes a symbolic link there: move that item away, then try again.";
    // Leaves the switch for the shared return below, which also gives the function a result on
    // every path.
    case CLIInstallError::Kind::binaryNotFound: break;
    }
    return "CLI binary not found in app bundle. Try rebuilding the application.";
}

} // namespace

CLIInstallError::CLIInstallError(Kind kind) : InstallError(cliMessage(kind)), kind_(kind) {}

SkillInstallError::SkillInstallError(Kind kind)
    : InstallError("Skill files not found in app bundle. Try rebuilding the application."), kind_(kind) {}

} // namespace runyard
