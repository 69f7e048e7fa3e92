#pragma once
// `runyard run`: runs a saved command (by slug or picked from a list) or an ad-hoc --command, in the
// foreground under the tool's supervisor or, with --detach, under a background manager.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/supervision/RunRequest.h"

namespace CLI {
class App;
}

namespace runyard::cli {

// Declares run's arguments on `command`, filling `options`, and sets the callback that validates and
// runs. `options` must outlive parsing.
void configureRunCommand(CLI::App& command, RunOptions& options);

// The option checks made before anything runs; throws ValidationError.
void validateRunOptions(const RunOptions& options);

// The whole run operation after validation; ends through the exit mechanism.
void runRunCommand(const RunOptions& options);

// The default name of an ad-hoc run: the last path component of the command's first word.
std::string adHocName(std::string_view commandText);

// Lists the saved commands and reads a number from standard input; none when nothing was chosen.
std::optional<SlugEntry> pickCommand(const std::vector<SlugEntry>& table);

} // namespace runyard::cli
