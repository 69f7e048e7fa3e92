/*
 * Feeds desktop entry text to the parser and checks the two stages of its work. Parsing splits
 * Exec into arguments and leaves the field codes as they are; command() later replaces those codes
 * with the given files or drops them.
 */
#include <gtest/gtest.h>

#include "Runyard/integrations/DesktopEntry.h"

namespace runyard {
namespace {

TEST(DesktopEntry, ReadsTheEntryGroupAndSplitsExec) {
    auto entry = DesktopEntry::parse("# comment\r\n[Desktop Entry]\r\nName=Foo Term\r\nName[de]=Foo Terminal\r\n"
                                     "Icon=foo-term\r\nExec=\"/opt/Foo Term/foo\" --title \"a \\\\\"b\\\\\"\" %F --x=%u%%\r\n"
                                     "MimeType=text/plain;application/x-shellscript;\r\n"
                                     "[Desktop Action new]\r\nExec=other\r\nName=Other\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Foo Term");
    EXPECT_EQ(entry->icon, "foo-term");
    EXPECT_EQ(entry->exec, (QStringList{"/opt/Foo Term/foo", "--title", "a \"b\"", "%F", "--x=%u%%"}));
    EXPECT_TRUE(entry->opensShellScripts());
    bool used = false;
    EXPECT_EQ(entry->command({"/s.sh"}, &used), (QStringList{"/opt/Foo Term/foo", "--title", "a \"b\"", "/s.sh", "--x=/s.sh%"}));
    EXPECT_TRUE(used);
    // Without files the lone %F argument vanishes, while --x=%u%% stays an argument and shrinks to
    // --x=%.
    EXPECT_EQ(entry->command({}), (QStringList{"/opt/Foo Term/foo", "--title", "a \"b\"", "--x=%"}));
}

TEST(DesktopEntry, RefusesFilesWithoutAnEntryOrCommand) {
    EXPECT_FALSE(DesktopEntry::parse("Name=x\nExec=y\n"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nName=x\n"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nExec=\n"));
    EXPECT_FALSE(DesktopEntry::read("/no/such/file.desktop"));
    auto plain = DesktopEntry::parse("[Desktop Entry]\nExec=term %i %c %k -e\n");
    ASSERT_TRUE(plain);
    // Starts as true so that the check below proves command() clears it when no field code takes
    // the file.
    bool used = true;
    EXPECT_EQ(plain->command({"/x"}, &used), (QStringList{"term", "-e"}));
    EXPECT_FALSE(used);
    EXPECT_FALSE(plain->opensShellScripts());
}

} // namespace
} // namespace runyard
