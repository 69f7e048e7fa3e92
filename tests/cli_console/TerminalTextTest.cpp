// Stored names, commands and directories reach a terminal without their control characters, while
// piped output and JSON keep the text as stored.
#include <gtest/gtest.h>

#include "runyard-cli/console/TerminalText.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using TerminalText = CatalogueCliTest;

const std::string replacement = "\xEF\xBF\xBD";
// Sets the window title, rings the bell and clears the screen; an 8-bit CSI (U+009B) and DEL.
const std::string hostileName = "evil\x1b]0;T\a\x1b[2J";
const std::string hostileCommand = "echo \xC2\x9B" "31m\x7F";

TEST(TerminalTextRule, ControlCharactersButTabBecomeReplacementCharacters) {
    const struct {
        std::string stored, shown;
    } cases[] = {
        {"plain name", "plain name"},
        {"tab\tstays", "tab\tstays"},
        {"a\nb\rc", "a" + replacement + "b" + replacement + "c"},
        {"\x1b[2J", replacement + "[2J"},
        {std::string("nul\0x", 5), "nul" + replacement + "x"},
        {"del\x7F", "del" + replacement},
        {"c1 \xC2\x85\xC2\x9F", "c1 " + replacement + replacement},
        {"caf\xC3\xA9 \xC2\xA0\xE2\x80\xA8", "caf\xC3\xA9 \xC2\xA0\xE2\x80\xA8"}, // é, no-break space, U+2028
        {"bad \xFF byte", "bad " + replacement + " byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::withoutControlCharacters(c.stored), c.shown) << c.stored;
}

TEST(TerminalTextRule, TableCellsShowControlCharactersAsEscapes) {
    const struct {
        std::string stored, shown;
    } cases[] = {
        {"plain name", "plain name"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"tab\tbreaks columns", "tab\\tbreaks columns"},
        {"\x1b]0;T\a", "\\x1B]0;T\\x07"},
        {std::string("nul\0x\x7F", 6), "nul\\x00x\\x7F"},
        {"c1 \xC2\x85\xC2\x9F", "c1 \\u0085\\u009F"},
        {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},
        {"bad \xFF byte", "bad " + replacement + " byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::tableCell(c.stored), c.shown) << c.stored;
}

// A name with a line feed keeps each table row on one line, piped or on a terminal.
TEST_F(TerminalText, ANameWithALineFeedKeepsTheListAndStatusRowsWhole) {
    create("first\nsecond", "sleep 1");
    const std::vector<CommandConfig> commands = stored();
    ASSERT_EQ(commands.size(), 1u);
    registerRun(commands.front(), "exec sleep 60");
    for (const std::string command : {"list", "status"}) {
        for (const ProcessResult& result : {cli({command}), runOnTerminal({command})}) {
            const std::string& out = result.out;
            const auto row = out.find("first\\nsecond");
            ASSERT_NE(row, std::string::npos) << command << out;
            const std::string line = out.substr(row, out.find('\n', row) - row);
            EXPECT_NE(line.find(command == "list" ? "sleep 1" : "running"), std::string::npos) << command << out;
            EXPECT_EQ(out.find("second", row + 8), std::string::npos) << command << out;
        }
    }
}

TEST_F(TerminalText, ListDetailsAndStatusShowNoControlCharactersOnATerminal) {
    const std::filesystem::path folder = env.root() / "\x1b[31mred";
    std::filesystem::create_directories(folder);
    create(hostileName, hostileCommand, {"--dir", folder.string()});
    // The slug as the piped list prints it: its first column.
    const std::vector<CommandConfig> commands = stored();
    ASSERT_EQ(commands.size(), 1u);
    std::string listed = cli({"list"}).out;
    const std::string slugColumn = listed.substr(listed.find('\n', listed.find("\u2500")) + 1);
    const std::string commandSlug = slugColumn.substr(0, slugColumn.find(' '));
    registerRun(commands.front(), "exec sleep 60");

    // Tables show the name's control characters as escapes; the other views leave replacement characters.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"details", commandSlug}, {"status"}, {"status", commandSlug}}) {
        const bool table = args.size() == 1;
        ProcessResult terminal = runOnTerminal(args);
        std::string label;
        for (const auto& a : args)
            label += a + " ";
        EXPECT_EQ(terminal.out.find("\x1b]"), std::string::npos) << label << terminal.out;
        EXPECT_EQ(terminal.out.find("\x1b[2J"), std::string::npos) << label;
        EXPECT_EQ(terminal.out.find('\a'), std::string::npos) << label;
        EXPECT_EQ(terminal.out.find("\xC2\x9B"), std::string::npos) << label;
        EXPECT_EQ(terminal.out.find('\x7F'), std::string::npos) << label;
        EXPECT_NE(terminal.out.find(table ? "evil\\x1B]0;T\\x07\\x1B[2J"
                                          : "evil" + replacement + "]0;T" + replacement + replacement + "[2J"),
                  std::string::npos)
            << label << terminal.out;
    }
    ProcessResult shownDetails = runOnTerminal({"details", commandSlug});
    EXPECT_NE(shownDetails.out.find("echo " + replacement + "31m" + replacement), std::string::npos)
        << shownDetails.out;
    EXPECT_NE(shownDetails.out.find("/" + replacement + "[31mred"), std::string::npos) << shownDetails.out;

    // Piped output and JSON keep the stored text, but for the cells of tables.
    EXPECT_NE(cli({"list"}).out.find("evil\\x1B]0;T\\x07\\x1B[2J"), std::string::npos);
    EXPECT_NE(cli({"list"}).out.find("echo \\u009B31m\\x7F"), std::string::npos);
    EXPECT_NE(cli({"details", commandSlug}).out.find(hostileCommand), std::string::npos);
    EXPECT_EQ(details(commandSlug)["name"], hostileName);
}

} // namespace
} // namespace runyard::test
