// The context menus as entry lists: which entries each status and link case offers, in order, with
// their shortcut texts, marks and icons.
#include <gtest/gtest.h>

#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/ProcessMenuEntries.h"
#include "Runyard/sidebar/SeparatorMenuEntries.h"

namespace runyard::test {
namespace {

using sidebar::IconGroup;
using design::MenuEntry;
using design::MenuIcon;
using sidebar::ProcessMenuFacts;

// One line per entry: "-" for a divider, "Title >" for a submenu, "Title [shortcut]", " !" when
// destructive, " *" when marked.
std::vector<std::string> lines(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::divider) {
            // A divider carries no text worth comparing, so it becomes a bare "-" and skips the
            // rest, including the check that the entry is enabled.
            result.push_back("-");
            continue;
        }
        std::string line = entry.title.toStdString();
        if (entry.kind == MenuEntry::Kind::submenu) line += " >";
        if (!entry.shortcutText.isEmpty()) line += " [" + entry.shortcutText.toStdString() + "]";
        if (entry.destructive) line += " !";
        if (entry.marked) line += " *";
        // Checks along the way that what the menus offer is enabled. EXPECT is used because ASSERT
        // needs a function returning void; the failure message carries the line built so far.
        EXPECT_TRUE(entry.enabled) << line;
        result.push_back(line);
    }
    return result;
}

// Finds a submenu by its exact title among the top-level entries only. The result refers into
// `entries`, so the caller must keep that vector alive while using it.
const MenuEntry& submenu(const std::vector<MenuEntry>& entries, const QString& title) {
    for (const auto& entry : entries)
        if (entry.kind == MenuEntry::Kind::submenu && entry.title == title) return entry;
    // Static so that the reference returned on a miss stays valid. The failure is recorded, and
    // the caller goes on with an entry that has no children.
    static MenuEntry none;
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return none;
}

// Turns the link word into three flags: "saved" is a config id with an existing command, "adhoc"
// is neither, and any other word, such as "gone", is a config id whose command no longer exists.
ProcessMenuFacts facts(ProcessStatus status, const std::string& link) {
    ProcessMenuFacts f;
    f.status = status;
    f.isAdHoc = link == "adhoc";
    f.hasCommandConfigId = link != "adhoc";
    f.linkedCommandExists = link == "saved";
    f.preferredTerminalName = "Terminal";
    // The second name holds an ampersand, which Qt menus read as a mnemonic mark; the entry lists
    // are expected to carry it unchanged.
    f.terminalNames = {"Terminal", "kitty & co"};
    f.iconGroups = {{"Databases", {{"PostgreSQL", "postgres"}, {"Redis", "redis"}}}};
    return f;
}

// The run of entries common to every status and link case. It has no divider at either end, so
// each case adds the ones it needs around it.
const std::vector<std::string> middle = {
    "Add Category Separator Above", "-", "Copy Working Directory", "Reveal in File Manager", "Open in Terminal",
    "Open in ... >", "-", "Run in Terminal", "Run in ... >"};

// Puts the blocks end to end and adds no dividers of its own.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Compares whole lists, so a missing, extra or misplaced entry fails its case. For "running,
// command deleted elsewhere" that is 3 lines of stop entries, 2 for the icon and the 9 of
// `middle`, 14 in all, with neither Dismiss nor Delete at the end.
TEST(ProcessMenuTest, EachStatusAndLinkOffersItsEntriesInOrder) {
    // This block and the next end with their own divider, so another block can follow directly.
    const std::vector<std::string> runningTop = {"Stop [Ctrl+.]", "Force Stop [Ctrl+Shift+.]", "-"};
    const std::vector<std::string> savedBlock = {"Edit Command...", "Duplicate Command...", "Choose Icon >", "-"};
    struct Case {
        const char* name;
        ProcessStatus status;
        const char* link; // "saved", "adhoc", or "gone" (its saved command was deleted elsewhere)
        std::vector<std::string> expected;
    } cases[] = {
        {"running saved", ProcessStatus::running(), "saved",
         join({runningTop, savedBlock, middle, {"-", "Delete !"}})},
        {"running pre-command saved", ProcessStatus::runningPreCommand(), "saved",
         join({runningTop, savedBlock, middle, {"-", "Delete !"}})},
        {"starting saved", ProcessStatus::starting(), "saved", join({{"-"}, savedBlock, middle, {"-", "Delete !"}})},
        {"restarting saved", ProcessStatus::restarting(3), "saved",
         join({{"Restart [Ctrl+R]", "Cancel Restart", "-"}, savedBlock, middle, {"-", "Delete !"}})},
        {"crashed saved", ProcessStatus::crashed(3), "saved",
         join({{"Restart [Ctrl+R]", "-"}, savedBlock, middle, {"-", "Dismiss !", "Delete !"}})},
        {"stopped saved", ProcessStatus::stopped(), "saved",
         join({{"Restart [Ctrl+R]", "-"}, savedBlock, middle, {"-", "Dismiss !", "Delete !"}})},
        {"running ad hoc", ProcessStatus::running(), "adhoc", join({runningTop, {"Save as Command...", "-"}, middle})},
        {"stopped ad hoc", ProcessStatus::stopped(), "adhoc",
         join({{"Restart [Ctrl+R]", "-", "Save as Command...", "-"}, middle, {"-", "Dismiss !"}})},
        {"crashed, command deleted elsewhere", ProcessStatus::crashed(1), "gone",
         join({{"Restart [Ctrl+R]", "-", "Choose Icon >", "-"}, middle, {"-", "Dismiss !"}})},
        {"running, command deleted elsewhere", ProcessStatus::running(), "gone",
         join({runningTop, {"Choose Icon >", "-"}, middle})},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the case name tells which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(lines(sidebar::processMenuEntries(facts(c.status, c.link))), c.expected) << c.name;
}

TEST(ProcessMenuTest, TerminalSubmenusListTheAvailableTerminalsInOrder) {
    const auto entries = sidebar::processMenuEntries(facts(ProcessStatus::stopped(), "saved"));
    for (const QString title : {"Open in ...", "Run in ..."}) {
        // Refers into `entries`, which outlives the loop. If the title is missing this is an empty
        // list, and the size check below ends the test.
        const auto& terminals = submenu(entries, title).children;
        EXPECT_EQ(lines(terminals), (std::vector<std::string>{"Terminal", "kitty & co"}));
        // Must stop here on a wrong size, since the next line indexes the second child.
        ASSERT_EQ(terminals.size(), 2u);
        EXPECT_EQ(terminals[1].payload, "1"); // the index into the list the menu was built from
    }
}

// Exactly one choice carries the mark: Auto-Detect when no type is chosen, otherwise the chosen
// type inside its group. The checkmark takes the place of the marked entry's usual icon, so both
// the mark and the icon are checked.
TEST(ProcessMenuTest, ChooseIconMarksTheChosenTypeOrAutoDetect) {
    const std::vector<IconGroup> groups = {{"Databases", {{"PostgreSQL", "postgres"}, {"Redis", "redis"}}}};

    auto none = sidebar::chooseIconEntries(std::nullopt, groups);
    EXPECT_EQ(lines(none), (std::vector<std::string>{"Auto-Detect *", "-", "Databases >"}));
    EXPECT_EQ(none[0].icon, MenuIcon::glyph("checkmark"));
    // The group is at index 2 because the divider takes index 1.
    EXPECT_EQ(lines(none[2].children), (std::vector<std::string>{"PostgreSQL", "Redis"}));
    EXPECT_EQ(none[2].children[1].icon, MenuIcon::commandType("redis"));

    // Choosing a type moves the mark: Auto-Detect gets its sparkles back, Redis swaps its own icon
    // for the checkmark, and PostgreSQL keeps its own.
    auto chosen = sidebar::chooseIconEntries(QString("redis"), groups);
    EXPECT_EQ(lines(chosen), (std::vector<std::string>{"Auto-Detect", "-", "Databases >"}));
    EXPECT_EQ(chosen[0].icon, MenuIcon::glyph("sparkles"));
    EXPECT_EQ(lines(chosen[2].children), (std::vector<std::string>{"PostgreSQL", "Redis *"}));
    EXPECT_EQ(chosen[2].children[1].icon, MenuIcon::glyph("checkmark"));
    EXPECT_EQ(chosen[2].children[0].icon, MenuIcon::commandType("postgres"));
}

TEST(ProcessMenuTest, TheIconGroupsAreTheCatalogueGroupsInOrder) {
    const auto groups = sidebar::commandIconGroups();
    std::vector<std::string> titles;
    // Summed over all groups, so it catches a type added or dropped but not one moved from one
    // group to another. Adding a type to the catalogue means raising the expected number.
    size_t types = 0;
    for (const auto& group : groups) {
        titles.push_back(group.title.toStdString());
        types += group.types.size();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Languages & Runtimes", "Package Managers", "Web & Frameworks",
                                                 "Databases", "DevOps & Cloud", "Tools & Other"}));
    EXPECT_EQ(types, 67u); // every type but generic
}

TEST(SeparatorMenuTest, OffersEditChangeIconAndDelete) {
    const auto entries = sidebar::separatorMenuEntries();
    EXPECT_EQ(lines(entries),
              (std::vector<std::string>{"Edit Label", "Change Icon >", "-", "Delete Separator !"}));
    // The position of "Change Icon" in the list checked just above.
    const auto& icons = entries[1].children;
    EXPECT_EQ(lines(icons), (std::vector<std::string>{"None", "-", "Folder", "Pencil", "Terminal", "Server", "Network",
                                                      "Globe", "Document", "Build", "Tools", "Settings", "Play",
                                                      "Clock", "Bolt", "Leaf", "Star", "Microphone"}));
    EXPECT_EQ(icons[0].icon, MenuIcon{}); // "None" shows no symbol
    // Counting from "None" at 0 and the divider at 1, index 9 is "Build". Its title differs from
    // its symbol name, and the payload carries the symbol name.
    EXPECT_EQ(icons[9].icon, MenuIcon::glyph("hammer"));
    EXPECT_EQ(icons[9].payload, "hammer");
    for (const auto& entry : icons)
        EXPECT_FALSE(entry.marked); // the current symbol is not marked
}

} // namespace
} // namespace runyard::test
