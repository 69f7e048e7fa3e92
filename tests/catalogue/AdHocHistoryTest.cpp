/*
 * Checks the history of commands typed by hand: how a command is shortened for display, and how
 * runs are recorded, listed, trimmed, deleted and converted to JSON. The display cases are a table
 * of inputs and expected texts and need no database. The other tests work on a catalogue opened
 * afresh in SetUp, with reads and writes passed as functions that receive the connection. Where
 * order matters, setLastRun replaces the recorded times with fixed ones after each run is
 * recorded.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/catalogue/CatalogueFixture.h"

namespace runyard::test {
namespace {

using platform::Uuid;

TEST(AdHocDisplayText, TrimsCutsAtTheFirstLineAndShortensToFiftyCharacters) {
    // Fifty is the longest text kept whole. At fifty-one the result is 47 characters plus three
    // dots, which is fifty again.
    std::string fifty(50, 'a');
    std::string fiftyOne(51, 'b');
    struct Case {
        std::string command;
        std::string expected;
    };
    // Trimming comes before the cut, so leading blank lines do not leave an empty result. Carriage
    // return, U+2028 and U+0085 end a line just as a newline does, and the no-break and
    // ideographic spaces are trimmed like ordinary ones.
    const Case cases[] = {
        {"npm run dev", "npm run dev"},
        {fifty, fifty},
        {fiftyOne, std::string(47, 'b') + "..."},
        {"short\n" + fiftyOne, "short"},
        {"\n\n   first real line  \nsecond",
         "first real line  "}, // only the ends of the whole text are trimmed
        {"a\rb", "a"},
        {"a\u2028b", "a"},
        {"a\u0085b", "a"},
        {"\t\u00a0 spaced \u3000", "spaced"},
        {" \n\t ", ""},
        {"", ""},
        // Fifty-one user-perceived characters, each an "e" with a combining accent: the cut keeps them whole.
        {[] {
             // Each accented letter is two code points and three bytes, so the input is 51
             // characters but 153 bytes. A cut by bytes or code points would fall in the wrong
             // place.
             std::string s;
             for (int i = 0; i < 51; ++i)
                 s += "e\u0301";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 47; ++i)
                 s += "e\u0301";
             return s + "...";
         }()},
        // Fifty flags (two code points each) are fifty characters: kept whole.
        {[] {
             std::string s;
             // The text has 100 code points and 400 bytes, so a limit counted in either unit would
             // shorten it.
             for (int i = 0; i < 50; ++i)
                 s += "\U0001F1EB\U0001F1F7";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 50; ++i)
                 s += "\U0001F1EB\U0001F1F7";
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adHocDisplayText(c.command), c.expected) << c.command;
}

class AdHocHistoryTest : public CatalogueTest {
  protected:
    // The optional delays opening until SetUp, since the catalogue cannot be opened while the
    // fixture's members are being initialised.
    void SetUp() override { database.emplace(openCatalogue()); }
    AdHocHistoryEntry record(const std::string& command, const std::string& directory) {
        return database->write(
            [&](db::Connection& c) { return AdHocHistoryEntry::recordRun(c, command, directory); });
    }
    std::vector<AdHocHistoryEntry> recent() {
        return database->read([](db::Connection& c) { return AdHocHistoryEntry::fetchRecent(c); });
    }
    // Sets an entry's last run to a fixed time, so order does not depend on the clock.
    void setLastRun(const Uuid& id, int seconds) {
        auto time = platform::Timestamp(std::chrono::seconds(1'700'000'000 + seconds));
        database->write([&](db::Connection& c) {
            c.run("UPDATE adhoc_history SET last_run_at = ? WHERE id = ?", platform::formatStoredDate(time),
                  id.toString());
        });
    }
    std::optional<CatalogueDatabase> database;
};

TEST_F(AdHocHistoryTest, RecordingTheSameCommandAndDirectoryUpdatesOneRow) {
    AdHocHistoryEntry first = record("make", "~/a");
    // Moving the first run back to a fixed past time makes the later comparison certain, even if
    // both runs are recorded within the same clock tick.
    setLastRun(first.id, 0);
    AdHocHistoryEntry again = record("make", "~/a");
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.createdAt, first.createdAt);
    // Directory and command must match exactly: another folder, a trailing space and different
    // case each add a row, so there are 1 + 3 = 4.
    record("make", "~/b");
    record("make ", "~/a");
    record("MAKE", "~/a");
    auto entries = recent();
    ASSERT_EQ(entries.size(), 4u);
    auto stored =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == first.id; });
    ASSERT_NE(stored, entries.end());
    EXPECT_EQ(*stored, again);
    EXPECT_GT(stored->lastRunAt, platform::Timestamp(std::chrono::seconds(1'700'000'000)));
}

TEST_F(AdHocHistoryTest, TrimKeepsTheNewestAndFetchListsAtMostAHundredNewestFirst) {
    std::vector<Uuid> ids;
    for (int i = 0; i < 101; ++i) {
        // The time rises with i, so a higher index in ids means a newer entry.
        ids.push_back(record("cmd " + std::to_string(i), "~").id);
        setLastRun(ids.back(), i);
    }
    auto listed = recent();
    // Of 101 rows the newest hundred are listed, from ids[100] down to ids[1]; ids[0] falls off
    // the end.
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front().id, ids[100]);
    EXPECT_EQ(listed.back().id, ids[1]);

    // The number is how many rows to keep, so one of the 101 goes.
    database->write([](db::Connection& c) { AdHocHistoryEntry::trim(c, 100); });
    EXPECT_EQ(
        database->read([](db::Connection& c) { return c.scalarInt("SELECT COUNT(*) FROM adhoc_history"); }),
        100);
    // The query gives 1 only if the row exists, so a false result shows that the oldest entry was
    // the one removed.
    EXPECT_FALSE(database->read([&](db::Connection& c) {
        return c.scalarInt("SELECT 1 FROM adhoc_history WHERE id = ?", ids[0].toString());
    }));
    database->write([](db::Connection& c) { AdHocHistoryEntry::trim(c, 3); });
    listed = recent();
    ASSERT_EQ(listed.size(), 3u);
    // Keeping three leaves ids[100], ids[99] and ids[98], in that order.
    EXPECT_EQ(listed[2].id, ids[98]);
}

TEST_F(AdHocHistoryTest, DeletesByIdByCommandAndAll) {
    AdHocHistoryEntry a = record("a", "~");
    record("b", "~");
    record("b", "~/x");
    EXPECT_TRUE(database->write([&](db::Connection& c) { return AdHocHistoryEntry::deleteOne(c, a.id); }));
    EXPECT_FALSE(database->write([&](db::Connection& c) { return AdHocHistoryEntry::deleteOne(c, a.id); }));
    // Only the pair "b" and "~" matches. The same command in "~/x" stays and is the one row that
    // deleteAll then counts.
    EXPECT_EQ(
        database->write([](db::Connection& c) { return AdHocHistoryEntry::deleteMatching(c, "b", "~"); }), 1);
    EXPECT_EQ(database->write([](db::Connection& c) { return AdHocHistoryEntry::deleteAll(c); }), 1);
    EXPECT_TRUE(recent().empty());
}

TEST_F(AdHocHistoryTest, IdThatIsNotAUuidFailsTheFetch) {
    database->write([](db::Connection& c) {
        // Raw SQL is used because recordRun makes the id itself and could not store a malformed
        // one.
        c.execute("INSERT INTO adhoc_history VALUES ('not-a-uuid', 'x', '~', '2024-01-01 00:00:00.000', "
                  "'2024-01-01 00:00:00.000')");
    });
    try {
        recent();
        FAIL() << "the fetch should fail";
    } catch (const db::DatabaseError& error) {
        EXPECT_STREQ(error.what(), "Invalid UUID: not-a-uuid");
    }
}

TEST_F(AdHocHistoryTest, KeyedFormRoundTrips) {
    AdHocHistoryEntry entry = record("npm test", "~/web");
    // Going through dump and parse checks the written JSON text, not just the object in memory.
    EXPECT_EQ(AdHocHistoryEntry::fromJson(nlohmann::json::parse(entry.toJson().dump())), entry);
    // The stored and reread entry must hash like the returned one, so no field may lose precision
    // in the database.
    EXPECT_EQ(std::hash<AdHocHistoryEntry>()(entry), std::hash<AdHocHistoryEntry>()(recent()[0]));
}

} // namespace
} // namespace runyard::test
