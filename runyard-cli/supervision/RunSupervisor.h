#pragma once
// The supervisor of a run in this process: captures its output, prints its header, forwards signals,
// runs the pre-command, runs the command and restarts it after a crash when the saved command asks for
// it, and finally records the exit, closes the captured run and ends the tool with the child's status.
// A background manager is the same supervisor without echo or terminal header.
#include <optional>
#include <string>

#include "runyard-cli/supervision/RunRequest.h"

namespace runyard::cli {

// Never returns normally: ends through the exit mechanism, or throws CLIError when a child cannot be
// started. `directory` is the expanded working directory, `directoryAsGiven` the one shown.
void superviseForeground(const RunTarget& target, const std::string& directory,
                         const std::string& directoryAsGiven, bool isAdHoc);

// The header lines stored at the start of a captured run.
void storeHeader(const CommandConfig& config, const std::string& directoryAsGiven);

// The header printed on the terminal of a foreground run.
void printHeader(const CommandConfig& config, const std::string& directoryAsGiven,
                 const std::optional<std::string>& adHocSlug);

} // namespace runyard::cli
