#pragma once
// Options that take a number of seconds (time-outs, poll intervals). A value that is not a number is
// not an argument error of its own: it reads as NaN, which the command's check of the value refuses
// with its own message ("--timeout must be greater than 0.").
#include <string>

namespace CLI {
class App;
}

namespace runyard::cli {

void addSecondsOption(CLI::App& command, const std::string& name, double& target, const std::string& help);

} // namespace runyard::cli
