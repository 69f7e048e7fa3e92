/*
 * Checks how a terminal's argument template becomes an argument list: splitArguments cuts the text
 * into words by shell-like quoting, and expandArguments then fills in the placeholders inside each
 * word.
 */
#include <gtest/gtest.h>

#include "Runyard/integrations/TerminalArguments.h"

namespace runyard::terminal {
namespace {

struct SplitCase {
    const char* text;
    QStringList expected;
};

TEST(TerminalArguments, SplitsLikeShellWords) {
    // An unclosed quote runs to the end of the text. A backslash with nothing after it is dropped
    // but still begins a word, so a lone backslash gives one empty argument while blank text gives
    // none.
    const SplitCase cases[] = {
        {"--working-dir {dir} -e {script}", {"--working-dir", "{dir}", "-e", "{script}"}},
        {"\"\"", {""}},
        {"a\\ b", {"a b"}},
        {"'a\\b'", {"a\\b"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"  spaced \t\n out  ", {"spaced", "out"}},
        {"\"unbalanced quote", {"unbalanced quote"}},
        {"trailing\\", {"trailing"}},
        {"\\", {""}},
        {"", {}},
        {"   ", {}},
        {"x'y z'w", {"xy zw"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitArguments(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TerminalArguments, ExpandsPlaceholdersInOnePassAfterSplitting) {
    // A directory with spaces stays one word; values are never expanded again.
    EXPECT_EQ(expandArguments("--working-dir {dir} -e {script}", "/tmp/a b", QString("/s/run.sh"), "/bin/bash"),
              (QStringList{"--working-dir", "/tmp/a b", "-e", "/s/run.sh"}));
    EXPECT_EQ(expandArguments("--cwd={dir}", "/x/{script}/{shell}", QString("S"), "SH"),
              (QStringList{"--cwd=/x/{script}/{shell}"}));
    EXPECT_EQ(expandArguments("-e {shell}", "/d", std::nullopt, "/usr/bin/fish"), (QStringList{"-e", "/usr/bin/fish"}));
    // A missing script path expands to nothing, but the word it stood in is kept, so the list has
    // one empty argument.
    EXPECT_EQ(expandArguments("{script}", "/d", std::nullopt, "/bin/sh"), (QStringList{""}));
    EXPECT_EQ(expandArguments("{DIR} {dir}{dir}", "/d", std::nullopt, "/bin/sh"), (QStringList{"{DIR}", "/d/d"}));
    EXPECT_TRUE(expandArguments("   ", "/d", std::nullopt, "/bin/sh").isEmpty());
}

} // namespace
} // namespace runyard::terminal
