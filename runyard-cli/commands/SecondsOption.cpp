/*
 * Declares a seconds option that CLI11 sees as text and converts the text in its own callback, so
 * a failed conversion stores NaN in the caller's variable, which must outlive parsing.
 */
#include "runyard-cli/commands/SecondsOption.h"

#include <limits>

#include <CLI/CLI.hpp>

namespace runyard::cli {

void addSecondsOption(CLI::App& command, const std::string& name, double& target, const std::string& help) {
    command
        .add_option_function<std::string>(
            name,
            [&target](const std::string& value) {
                double number = 0;
                target = CLI::detail::lexical_cast(value, number) ? number
                                                                  : std::numeric_limits<double>::quiet_NaN();
            },
            help)
        ->type_name("FLOAT");
}

} // namespace runyard::cli
