/*
 * Checks how the sidebar's processes, separators and their order are stored, read back and turned
 * into rows for the menu bar. SidebarTest builds records from fake entries, hands them with a list
 * of ids to saveSidebarItems in one write, and reads them through fetchSidebarItems and
 * fetchSidebarOrder. Rows that the record types could not express are inserted as SQL. The tests
 * on drag ids, item templates and JSON forms work in memory and open no catalogue.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/catalogue/CatalogueFixture.h"

namespace runyard::test {
namespace {

using platform::Uuid;

// Stands in for the app's live entry.
struct FakeEntry {
    Uuid id = Uuid::random();
    std::optional<Uuid> commandConfigId;
    std::string displayName;
    bool isAdHoc = false;
    std::string commandText;
    std::string workingDirectory = "~";
};
using FakeEntryPtr = std::shared_ptr<FakeEntry>;

// Counterpart of adHocEntry, with a config id and isAdHoc left false. No command with that id is
// ever stored, so a sidebar row must be accepted without one.
FakeEntryPtr savedEntry(const std::string& name) {
    auto entry = std::make_shared<FakeEntry>();
    entry->commandConfigId = Uuid::random();
    entry->displayName = name;
    entry->commandText = "run " + name;
    return entry;
}
// The directory differs from the default "~", so a test can tell a stored value from a default
// one.
FakeEntryPtr adHocEntry(const std::string& command) {
    auto entry = std::make_shared<FakeEntry>();
    entry->isAdHoc = true;
    entry->displayName = command;
    entry->commandText = command;
    entry->workingDirectory = "~/adhoc";
    return entry;
}
// The sort order starts at 0; saving replaces it with the separator's position in the list of ids.
SidebarSeparator separator(const std::string& label) {
    return {Uuid::random(), label, std::nullopt, 0};
}

class SidebarTest : public CatalogueTest {
  protected:
    // Runs after the fixture is constructed, so env already exists when the catalogue is opened.
    void SetUp() override { database.emplace(openCatalogue()); }
    void save(const std::vector<SidebarProcess>& processes, const std::vector<SidebarSeparator>& separators,
              const std::vector<Uuid>& order) {
        database->write(
            [&](db::Connection& c) { CatalogueDatabase::saveSidebarItems(c, processes, separators, order); });
    }
    SidebarContents items() {
        return database->read([](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    }
    std::vector<SidebarOrderEntry> order() {
        return database->read([](db::Connection& c) { return CatalogueDatabase::fetchSidebarOrder(c); });
    }
    // Takes the column list together with the VALUES clause, which lets a test leave columns out
    // or fill them with text that a record could not hold.
    void insert(const std::string& valuesSql) {
        database->write([&](db::Connection& c) { c.execute("INSERT INTO sidebar_items " + valuesSql); });
    }
    // Destroyed before env, which belongs to the base class, so the catalogue is released while
    // the private tree is still there.
    std::optional<CatalogueDatabase> database;
};

TEST_F(SidebarTest, SaveWritesTheOrderedIdsAndSkipsUnknownOnes) {
    auto saved = savedEntry("web");
    auto adHoc = adHocEntry("ls -la");
    SidebarProcess a = SidebarProcess::fromEntry(saved, 0);
    SidebarProcess notInOrder = SidebarProcess::fromEntry(adHocEntry("forgotten"), 0);
    SidebarProcess b = SidebarProcess::fromEntry(adHoc, 0);
    SidebarSeparator group = separator("Group");
    group.icon = "star";
    Uuid unknown = Uuid::random();
    // Positions count over the whole list: a is 0, unknown 1, group 2 and b 3. The unknown id
    // writes no row but uses up its position, which leaves the gap at 1 seen below. notInOrder is
    // missing from the list and is therefore not stored.
    save({a, notInOrder, b}, {group}, {a.id, unknown, group.id, b.id});

    std::vector<SidebarOrderEntry> stored = order();
    EXPECT_EQ(stored, (std::vector<SidebarOrderEntry>{
                          {a.id, "process", 0}, {group.id, "separator", 2}, {b.id, "process", 3}}));
    SidebarContents contents = items();
    ASSERT_EQ(contents.processes.size(), 2u);
    EXPECT_EQ(contents.processes[0].commandConfigId, saved->commandConfigId);
    EXPECT_FALSE(contents.processes[0].commandText); // a saved entry stores no command text or directory
    EXPECT_FALSE(contents.processes[0].workingDirectory);
    EXPECT_TRUE(contents.processes[1].isAdHoc);
    EXPECT_EQ(contents.processes[1].commandText, "ls -la");
    EXPECT_EQ(contents.processes[1].workingDirectory, "~/adhoc");
    EXPECT_FALSE(contents.processes[1].commandConfigId);
    ASSERT_EQ(contents.separators.size(), 1u);
    // Comparing the whole record covers the icon too; only the sort order has changed, from 0 to
    // 2.
    SidebarSeparator expected = group;
    expected.sortOrder = 2;
    EXPECT_EQ(contents.separators[0], expected);

    // Saving again replaces everything; with two processes of one id the later wins.
    SidebarProcess renamed = a;
    renamed.displayName = "renamed";
    save({a, renamed}, {}, {a.id});
    contents = items();
    ASSERT_EQ(contents.processes.size(), 1u);
    EXPECT_EQ(contents.processes[0].displayName, "renamed");
    EXPECT_TRUE(contents.separators.empty());
}

TEST_F(SidebarTest, FailedSaveKeepsTheOldRows) {
    SidebarProcess kept = SidebarProcess::fromEntry(savedEntry("kept"), 0);
    save({kept}, {}, {kept.id});
    // A process and a separator with the same id: the second insert fails on the primary key.
    SidebarProcess clash = SidebarProcess::fromEntry(savedEntry("clash"), 0);
    SidebarSeparator sameId = separator("same");
    sameId.id = clash.id;
    EXPECT_THROW(save({clash}, {sameId}, {clash.id, clash.id}), db::DatabaseError);
    // A save replaces all rows, so the error must undo the removal of kept as well as the first
    // insert of clash. Otherwise the list would be empty or hold clash.
    ASSERT_EQ(items().processes.size(), 1u);
    EXPECT_EQ(items().processes[0].id, kept.id);
}

TEST_F(SidebarTest, RowsAreReadLeniently) {
    std::string config = Uuid::random().toString();
    // Five rows follow, each with its own oddity, and their sort_order from 0 to 4 fixes where
    // they appear in the results: a bad id, a bad config id, no label, an empty label and an
    // unknown type.
    insert("(id, item_type, sort_order, command_config_id) VALUES ('bad-id', 'process', 0, '" + config +
           "')");
    insert("(id, item_type, sort_order, command_config_id) VALUES ('" + Uuid::random().toString() +
           "', 'process', 1, 'not-a-uuid')");
    insert("(id, item_type, sort_order) VALUES ('" + Uuid::random().toString() + "', 'separator', 2)");
    insert("(id, item_type, sort_order, separator_label) VALUES ('" + Uuid::random().toString() +
           "', 'separator', 3, '')");
    insert("(id, item_type, sort_order) VALUES ('" + Uuid::random().toString() + "', 'widget', 4)");

    SidebarContents first = items();
    // The unknown type is neither a process nor a separator, so five rows give two of each.
    ASSERT_EQ(first.processes.size(), 2u);
    EXPECT_EQ(first.processes[0].commandConfigId, Uuid::parse(config));
    EXPECT_EQ(first.processes[0].displayName, "");
    EXPECT_FALSE(first.processes[0].isAdHoc);
    // An unreadable config id costs the row only that field; the process itself is kept.
    EXPECT_FALSE(first.processes[1].commandConfigId);
    ASSERT_EQ(first.separators.size(), 2u);
    // A NULL label is replaced by "Category", while a label stored as empty text stays empty.
    EXPECT_EQ(first.separators[0].label, "Category");
    EXPECT_EQ(first.separators[1].label, "");
    // A bad id gets a new random one on every read.
    EXPECT_NE(items().processes[0].id, first.processes[0].id);
    // The order leaves out the row with the bad id; the unknown item type is listed.
    std::vector<SidebarOrderEntry> stored = order();
    // Five rows less the one with the bad id. The widget comes last because its sort_order is the
    // highest.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().itemType, "widget");
}

TEST(SidebarDragID, ParsesTheKindAndTheId) {
    Uuid id = Uuid::random();
    std::string text = id.toString();
    EXPECT_EQ(sidebarDragID(true, id), "process:" + text);
    EXPECT_EQ(sidebarDragID(false, id), "separator:" + text);
    struct Case {
        std::string text;
        std::optional<std::string> kind;
    };
    // Colons at the start are ignored. After them exactly one colon must follow, with a valid UUID
    // behind it, so "process::" plus an id fails. The kind is returned as found and not checked
    // against a list, which is why "anything" passes.
    const Case cases[] = {
        {"process:" + text, "process"},
        {":process:" + text, "process"},
        {"::separator:" + text, "separator"},
        {"anything:" + text, "anything"},
        {"process::" + text, std::nullopt},
        {"process:" + text + ":more", std::nullopt},
        {"process" + text, std::nullopt},
        {"process:", std::nullopt},
        {":::", std::nullopt},
        {"", std::nullopt},
        {"process:not-a-uuid", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parseSidebarDragID(c.text);
        // An ASSERT and not an EXPECT: once both sides agree, c.kind is sure to hold a value
        // wherever parsed does, and may be dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->first, *c.kind);
            EXPECT_EQ(parsed->second, id);
        }
    }
}

TEST(SidebarItems, EqualityHashAndMenuBarRows) {
    using Item = SidebarItem<FakeEntryPtr>;
    using MenuItem = MenuBarItem<FakeEntryPtr>;
    auto p1 = savedEntry("p1");
    // A separate object with the same id, so the items cannot be equal by pointer, and the changed
    // display name must not matter either.
    auto twin = std::make_shared<FakeEntry>(*p1);
    twin->displayName = "other object";
    EXPECT_EQ(Item::process(p1), Item::process(twin));
    EXPECT_EQ(Item::process(p1).dragID(), "process:" + p1->id.toString());
    SidebarSeparator a = separator("A");
    SidebarSeparator changed = a;
    changed.label = "A2";
    // Separators compare by content, but the hash must leave the label out. That is allowed, since
    // equal items still get equal hashes and unequal ones may share one.
    EXPECT_NE(Item::separator(a), Item::separator(changed));
    EXPECT_EQ(std::hash<Item>()(Item::separator(a)), std::hash<Item>()(Item::separator(changed)));

    SidebarSeparator b = separator("B"), c = separator("C");
    auto p2 = adHocEntry("ls");
    auto p3 = savedEntry("p3");
    // A is followed directly by B and has no command to head, so it is dropped; C has nothing
    // after it and goes too. p2 is ad hoc and left out. What remains is B, p1 and p3.
    std::vector<MenuItem> rows = MenuItem::items({Item::separator(a), Item::separator(b), Item::process(p1),
                                                  Item::process(p2), Item::process(p3), Item::separator(c)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].isSection());
    EXPECT_EQ(rows[0].sectionValue(), b);
    EXPECT_EQ(rows[1].commandEntry(), p1);
    EXPECT_EQ(rows[2].commandEntry(), p3);
    // A command row takes the id of its entry, not the id of the command configuration.
    EXPECT_EQ(rows[2].id(), p3->id);

    // A process ahead of the first separator needs no section row, and the trailing separator
    // disappears.
    rows = MenuItem::items({Item::process(p1), Item::separator(a)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isCommand());
    EXPECT_TRUE(MenuItem::items({}).empty());
}

TEST(SidebarRecordsJson, KeyedFormsRoundTrip) {
    SidebarProcess process = SidebarProcess::fromEntry(adHocEntry("top"), 7);
    nlohmann::json object = nlohmann::json::parse(process.toJson().dump());
    // An absent optional is left out of the object and not written as null.
    EXPECT_FALSE(object.contains("commandConfigId"));
    SidebarProcess back = SidebarProcess::fromJson(object);
    EXPECT_EQ(back.id, process.id);
    EXPECT_EQ(back.commandText, "top");
    EXPECT_EQ(back.sortOrder, 7);
    SidebarSeparator sep = separator("S");
    EXPECT_EQ(SidebarSeparator::fromJson(nlohmann::json::parse(sep.toJson().dump())), sep);
    // The object was readable a moment ago without commandConfigId, so displayName is shown to be
    // required.
    object.erase("displayName");
    EXPECT_ANY_THROW(SidebarProcess::fromJson(object));
}

} // namespace
} // namespace runyard::test
