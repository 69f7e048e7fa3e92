// The engine's pure text rules: statuses, durations, names, chain splitting, links, exit meanings and
// the decoding and splitting of output.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "Runyard/engine/output/AnsiPatterns.h"
#include "Runyard/engine/state/AppError.h"
#include "Runyard/engine/supervision/OutputIntake.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/supervision/ProcessStatus.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "Runyard/engine/output/UrlDetector.h"
#include "tests/support/TempEnvironment.h"

namespace runyard {
namespace {

// The number a status carries takes part in its text and in equality, but whether it is active
// depends on the kind alone. Other tests wait for isActive() to turn false to learn that a run is
// over, so each state that still leads on to a launch must count as active.
TEST(ProcessStatus, DisplayTextsColoursAndActivity) {
    EXPECT_EQ(ProcessStatus::crashed(-9).displayText(), "Crashed (exit -9)");
    EXPECT_EQ(ProcessStatus::restarting(5).displayText(), "Restarting in 5s");
    EXPECT_EQ(ProcessStatus::stopped().displayText(), "Stopped");
    EXPECT_EQ(ProcessStatus::running().displayText(), "Running");
    EXPECT_EQ(ProcessStatus::starting().displayText(), "Starting");
    EXPECT_EQ(ProcessStatus::runningPreCommand().displayText(), "Running pre-command");
    EXPECT_EQ(ProcessStatus::crashed(1), ProcessStatus::crashed(1));
    EXPECT_NE(ProcessStatus::crashed(1), ProcessStatus::crashed(2));
    EXPECT_NE(ProcessStatus::restarting(1), ProcessStatus::restarting(2));
    // The doubled parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The .0 in 255.0 matters too: 59 / 255 in whole numbers would be 0.
    EXPECT_EQ((ProcessStatus::crashed(0).color()), (ProcessStatus::Color{1.0, 59 / 255.0, 48 / 255.0, 1}));
    EXPECT_EQ(ProcessStatus::starting().color(), (ProcessStatus::Color{1.0, 0.8, 0.0, 1}));
    // A countdown with no seconds left is still active; an adopted run that is between two
    // launches is shown as exactly this status.
    EXPECT_TRUE(ProcessStatus::restarting(0).isActive());
    EXPECT_TRUE(ProcessStatus::runningPreCommand().isActive());
    EXPECT_FALSE(ProcessStatus::crashed(0).isActive());
    EXPECT_FALSE(ProcessStatus::stopped().isActive());
}

TEST(RunningProcessText, FormatsUptimes) {
    // Part seconds are cut off, not rounded: 59.9 stays 0:59 and does not become 1:00.
    EXPECT_EQ(RunningProcess::formatUptime(59.9), "0:59");
    EXPECT_EQ(RunningProcess::formatUptime(3599), "59:59");
    EXPECT_EQ(RunningProcess::formatUptime(3600), "1:00:00");
    // 25 * 3600 + 61 is 90061 seconds: 25 hours, 1 minute and 1 second. Hours run on past 24
    // without turning into days, and minutes and seconds are padded to two digits once hours are
    // shown.
    EXPECT_EQ(RunningProcess::formatUptime(25 * 3600 + 61), "25:01:01");
    // A negative span, as a clock set back could give, is shown as zero.
    EXPECT_EQ(RunningProcess::formatUptime(-3), "0:00");
}

TEST(RunningProcessText, MakesAdHocDisplayNames) {
    // Only the first line of the command names the entry, without the blanks around it.
    EXPECT_EQ(RunningProcess::makeDisplayName("  npm run dev\nsecond line", 40), "npm run dev");
    const std::string forty(40, 'x');
    EXPECT_EQ(RunningProcess::makeDisplayName(forty, 40), forty);
    // The ellipsis counts towards the limit: 41 characters become 39 plus the ellipsis, 40 in all,
    // while exactly 40 are left alone.
    EXPECT_EQ(RunningProcess::makeDisplayName(forty + "y", 40), std::string(39, 'x') + "…");
    // User-perceived characters, not bytes: 41 accented letters become 39 and the ellipsis.
    std::string accented;
    // Each letter is an e followed by the combining accent U+0301, three bytes in all, so the 41
    // letters take 123 bytes. A cut by bytes or code points would keep too few letters or part one
    // from its accent.
    for (int i = 0; i < 41; ++i)
        accented += "e\xCC\x81";
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "e\xCC\x81";
    EXPECT_EQ(RunningProcess::makeDisplayName(accented, 40), expected + "…");
}

TEST(CommandSplitter, SplitsAtAndOperatorsOutsideQuotes) {
    using Parts = std::vector<std::string>;
    // Empty parts are dropped, so leading, trailing and doubled operators leave no trace. In "a
    // &&& b" the first two ampersands are the operator and the third stays with b. An escaped
    // quote opens no quoted span. The last case has curly quotes, which are made straight before
    // splitting and so protect the operator between them; its literal is in pieces because the a
    // would otherwise be read as a further hex digit of the escape.
    const std::vector<std::pair<std::string, Parts>> cases = {
        {"a && b", {"a", "b"}},
        {"a&&b", {"a", "b"}},
        {"a & b", {"a & b"}},
        {"echo 'x && y' && z", {"echo 'x && y'", "z"}},
        {"echo \"x && y\" && z", {"echo \"x && y\"", "z"}},
        {"a &&& b", {"a", "& b"}},
        {"&& a &&", {"a"}},
        {"a && && b", {"a", "b"}},
        {"", {}},
        {"   \n ", {}},
        {"echo \\\" && date", {"echo \\\"", "date"}},
        {"\xE2\x80\x9C"
         "a && b"
         "\xE2\x80\x9D",
         {"\"a && b\""}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(CommandSplitter::splitChain(text), parts) << text;
}

// cd counts only as the whole first word of a part of the chain, with or without an argument and
// with a space or a tab after it. "cdk" merely begins with it, and in "echo cd" it is an argument.
TEST(CommandSplitter, DetectsDirectoryChanges) {
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("cd web && npm start"));
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("npm ci && cd"));
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("make && cd\tbuild"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange("cdk deploy"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange("echo cd"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange(""));
}

TEST(ShellLauncher, EnvironmentShellAndDirectories) {
    test::TempEnvironment env;
    // An inherited TERM that must lose to the launcher's own value, whereas a TERM passed in by
    // the caller, "dumb" below, wins over both.
    env.set("TERM", "vt100");
    env.set("SHELL", "/opt/fish");
    EXPECT_EQ(ShellLauncher::loginShell(), "/opt/fish");
    auto environment = ShellLauncher::mergedEnvironment(std::nullopt);
    EXPECT_EQ(environment["TERM"], "xterm-256color");
    EXPECT_EQ(environment["FORCE_COLOR"], "1");
    EXPECT_EQ(environment["CLICOLOR_FORCE"], "1");
    EXPECT_EQ(environment["COLORTERM"], "truecolor");
    EXPECT_EQ(environment["PYTHONUNBUFFERED"], "1");
    EXPECT_EQ(environment["HOME"], env.home().string());
    EXPECT_EQ(ShellLauncher::mergedEnvironment(ChildEnvironment{{"TERM", "dumb"}})["TERM"], "dumb");

    // The tilde stands for the temporary home, so these checks do not depend on the real one. A
    // path that exists but is a plain file is refused as well.
    EXPECT_TRUE(ShellLauncher::isExistingDirectory("~"));
    EXPECT_FALSE(ShellLauncher::isExistingDirectory("~/missing"));
    test::writeFile(env.home() / "file", "x");
    EXPECT_FALSE(ShellLauncher::isExistingDirectory("~/file"));

    QProcess process;
    // The process is only set up, not started, so neither the shell nor src/app has to exist. The
    // command is trimmed and stays one argument after -c, which leaves its parsing to the shell.
    ShellLauncher::makeShellProcess(process, "  npm run dev\n", "~/src/app", std::nullopt);
    EXPECT_EQ(process.program(), QString("/opt/fish"));
    EXPECT_EQ(process.arguments(), (QStringList{"-l", "-i", "-c", "npm run dev"}));
    EXPECT_EQ(process.workingDirectory().toStdString(), (env.home() / "src/app").string());
}

TEST(UrlDetector, FindsLinksWithoutEscapesPunctuationOrResourceFiles) {
    auto texts = [](const QString& line) {
        std::vector<std::string> result;
        for (const auto& url : UrlDetector::detect(line))
            result.push_back(url.toString().toStdString());
        return result;
    };
    using Links = std::vector<std::string>;
    EXPECT_EQ(texts("\x1b[32mhttp://localhost:3000/\x1b[0m ready"), Links{"http://localhost:3000/"});
    // The target of a terminal hyperlink sits inside the escape sequence and goes with it; only
    // text the user can see is searched.
    EXPECT_EQ(texts("\x1b]8;;http://hidden.example.com\x1b\\click\x1b]8;;\x1b\\ at https://a.example.com"),
              Links{"https://a.example.com"});
    EXPECT_EQ(texts("See http://example.com/docs."), Links{"http://example.com/docs"});
    // The closing bracket and the trailing "?!" are not part of the links. Scheme and host come
    // out in lower case.
    EXPECT_EQ(texts("(http://example.com/x) and HTTP://EXAMPLE.COM/y?!"),
              (Links{"http://example.com/x", "http://example.com/y"}));
    EXPECT_EQ(texts("http://a.com http://a.com"), (Links{"http://a.com", "http://a.com"}));
    // Resource files are matched without regard to case, as ROBOTS.TXT shows.
    for (const char* ignored :
         {"http://x.com/favicon.ico", "http://x.com/favicon-32x32.png", "http://x.com/ROBOTS.TXT",
          "http://x.com/manifest.json", "http://x.com/apple-touch-icon-precomposed.png",
          "http://x.com/.well-known/thing"})
        EXPECT_TRUE(texts(ignored).empty()) << ignored;
    // The file name has to end the path; with /extra after it the link is kept.
    EXPECT_EQ(texts("http://x.com/robots.txt/extra"), Links{"http://x.com/robots.txt/extra"});
    EXPECT_EQ(texts("http://x.com/"), Links{"http://x.com/"});
    EXPECT_EQ(UrlDetector::trimTrailingPunctuation("abc.,:;!?"), QString("abc"));
    ASSERT_NE(ansiColorPattern(), nullptr);
    ASSERT_NE(ansiOscPattern(), nullptr);
}

TEST(ProcessManagerText, ExitCodeMeanings) {
    // Codes above 128 are read as 128 plus a signal number: 139 - 128 is 11, which has no wording
    // of its own here, while 130, 137 and 143 (signals 2, 9 and 15) do. A bare 15 is not taken for
    // a signal.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Success"},
        {1, "General error"},
        {2, "Misuse of shell command"},
        {126, "Command not executable"},
        {127, "Command not found"},
        {128, "Invalid exit argument"},
        {130, "Terminated by Ctrl+C (SIGINT)"},
        {137, "Killed (SIGKILL)"},
        {143, "Terminated (SIGTERM)"},
        {139, "Killed by signal 11"},
        {15, "Exit code 15"},
        {-1, "Exit code -1"},
    };
    for (const auto& [status, meaning] : cases)
        EXPECT_EQ(ProcessManager::exitCodeMeaning(status), meaning) << status;
}

TEST(AppError, DescriptionsCarryTheirPrefix) {
    EXPECT_EQ(AppError::databaseError("disk full").errorDescription(), QString("Database Error: disk full"));
    // An empty detail still leaves the prefix with its colon and space.
    EXPECT_EQ(AppError::processStartFailed("").errorDescription(), QString("Failed to Start: "));
    EXPECT_EQ(AppError::workingDirectoryInvalid("x").id(), QString("Invalid working directory: x"));
    EXPECT_EQ(AppError::restoreFailed("x").errorDescription(), QString("Restore Failed: x"));
    EXPECT_EQ(AppError::exportFailed("x").errorDescription(), QString("Export Failed: x"));
    EXPECT_EQ(AppError::storageError("x").errorDescription(), QString("Storage Error: x"));
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    // Each piece is copied into a string, so the result does not lean on views into the chunk.
    forEachOutputLine(text, [&](std::string_view piece) { lines.emplace_back(piece); });
    return lines;
}

TEST(OutputIntake, SplitsChunksIntoLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split("a\nb\n"), (Lines{"a", "b"}));
    // One empty piece at either end of the chunk is dropped, but empty lines inside it are kept:
    // "\n" alone gives nothing.
    EXPECT_EQ(split("\nb"), Lines{"b"});
    EXPECT_EQ(split("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split("\n"), Lines{});
    // CR and LF each end a line, so CRLF leaves an empty line between them, even at the end of a
    // chunk.
    EXPECT_EQ(split("a\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split("a\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(split("\r60%\r"), Lines{"60%"});
    // U+2028 and U+0085 end lines too. The literals are split because b and c are hex digits and
    // would be drawn into the escapes.
    EXPECT_EQ(split("a\xE2\x80\xA8"
                    "b\xC2\x85"
                    "c"),
              (Lines{"a", "b", "c"}));
    // The explicit length of 3 is needed: without it the text would stop at the NUL, which must
    // pass through as an ordinary character.
    EXPECT_EQ(split(std::string_view("a\0b", 3)), Lines{std::string("a\0b", 3)});
}

TEST(OutputIntake, CarriesACharacterSplitBetweenReadsAndReplacesInvalidBytes) {
    // One decoder serves all the reads below, and what it carries over links them, so their order
    // matters.
    Utf8StreamDecoder decoder;
    // "é" (C3 A9) and "€" (E2 82 AC) cut in the middle.
    EXPECT_EQ(decoder.decode("caf\xC3"), "caf");
    EXPECT_EQ(decoder.decode("\xA9 \xE2"), "\xC3\xA9 ");
    // E2 82 is still one byte short, so nothing comes out and both bytes wait for the AC.
    EXPECT_EQ(decoder.decode("\x82"), "");
    EXPECT_EQ(decoder.decode("\xAC!"), "\xE2\x82\xAC!");
    // Invalid bytes become U+FFFD and the rest of the read is kept.
    EXPECT_EQ(decoder.decode("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A carried lead byte that the next read does not continue.
    EXPECT_EQ(decoder.decode("x\xC3"), "x");
    // The waiting C3 can no longer be completed: it becomes U+FFFD, and the y after it is not
    // lost.
    EXPECT_EQ(decoder.decode("y"), "\xEF\xBF\xBDy");
    // An incomplete character at the end of the stream.
    EXPECT_EQ(decoder.decode("\xF0\x9F"), "");
    // Two bytes of a four-byte character give one replacement character, not two.
    EXPECT_EQ(decoder.finish(), "\xEF\xBF\xBD");
    EXPECT_FALSE(decoder.hasCarry());
}

} // namespace
} // namespace runyard
