/*
 * Hands the command line to runTool and exits with its result.
 */
#include "runyard-cli/commands/RootCommand.h"

int main(int argc, char** argv) {
    return runyard::cli::runTool(argc, argv);
}
