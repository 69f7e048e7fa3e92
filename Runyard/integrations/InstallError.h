#pragma once
// Failures of the installers. Every failure of install() and uninstall() is thrown as an InstallError
// (or a subclass) whose what() is the message shown to the user as it stands.
#include <stdexcept>
#include <string>

namespace runyard {

class InstallError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CLIInstallError : public InstallError {
  public:
    enum class Kind {
        binaryNotFound,   // "CLI binary not found in app bundle. Try rebuilding the application."
        linkPathOccupied, // a file or folder (not a link) is at ~/.local/bin/runyard
    };
    explicit CLIInstallError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

class SkillInstallError : public InstallError {
  public:
    enum class Kind {
        bundleNotFound, // "Skill files not found in app bundle. Try rebuilding the application."
    };
    explicit SkillInstallError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

} // namespace runyard
