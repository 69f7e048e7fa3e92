#pragma once
// Conventions every subcommand of the `runyard` tool follows: how it ends with an exit status, what
// it prints as styled text, and its JSON.
//
// Registering a subcommand: each subcommand file defines `void addXxxCommand(CLI::App& root)`, which
// adds the subcommand to `root` with its options and sets its callback. The callback validates
// (throwing ValidationError) and runs; returning normally ends the process with status 0, and
// `exitWith(status)` ends it with any other status.
#include "runyard-cli/console/ConsoleOutput.h"
#include "runyard-cli/console/ExitStatus.h"
#include "runyard-cli/console/JsonOutput.h"
