// The exit codes that help texts list are ones a process can return, and the ones the tool returns.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using HelpTexts = CatalogueCliTest;

TEST_F(HelpTexts, ExitCodesListedAreOnesTheToolReturns) {
    for (const std::string command : {"start", "logs", "wait"}) {
        const std::string help = cli({command, "--help"}).out;
        const auto at = help.find("Exit codes:");
        ASSERT_NE(at, std::string::npos) << command;
        const auto end = help.find(".\n", at);
        // What is printed in place of a code ("44 (printed 404)") is no code itself.
        const std::string codes =
            std::regex_replace(help.substr(at, end - at), std::regex(R"(\(printed\s+\d+\))"), "");
        std::vector<int> listed;
        const std::regex number(R"(\b\d+\b)");
        for (std::sregex_iterator it(codes.begin(), codes.end(), number), done; it != done; ++it)
            listed.push_back(std::stoi(it->str()));
        for (int code : listed)
            EXPECT_LE(code, 255) << command << ": " << codes;
        for (int returned : {44, 64, 244})
            EXPECT_NE(std::find(listed.begin(), listed.end(), returned), listed.end())
                << command << " does not list " << returned << ": " << codes;
    }
}

} // namespace
} // namespace runyard::test
