/*
 * Ends a subcommand by throwing, so destructors run on the way out.
 */
#include "runyard-cli/console/ExitStatus.h"

namespace runyard::cli {

void exitWith(int status) {
    throw ExitRequest(status);
}

} // namespace runyard::cli
