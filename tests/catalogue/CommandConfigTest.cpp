/*
 * Checks how a command record moves between its in-memory form, its row in command_configs and its
 * keyed JSON form. The database tests open a migrated catalogue in a private directory tree,
 * change it inside database.write and read it back through fetchCommands, so encoding and decoding
 * are exercised together. Where such a round trip could hide a matching mistake on both sides,
 * storedText looks at the raw column over a second connection. The remaining tests call the column
 * table, the environment codec, equality and hashing directly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/catalogue/CatalogueFixture.h"

namespace runyard::test {
namespace {

using platform::Uuid;

// Both helpers work on the file at catalogueFile(), so storedText sees what the last roundTrip
// left there.
class CommandConfigTest : public CatalogueTest {
  protected:
    // Stores the command and reads every command back.
    std::vector<CommandConfig> roundTrip(const CommandConfig& config) {
        // The catalogue is a local and is gone when the helper returns. A later call opens the
        // same file again, with the rows of earlier calls still in it.
        CatalogueDatabase database = openCatalogue();
        database.write([&](db::Connection& c) { config.save(c); });
        return database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    }
    // The query has no WHERE or ORDER BY, so the answer is definite only while the table holds a
    // single row. NULL comes back as an empty optional, which keeps it apart from an empty text.
    std::optional<std::string> storedText(const std::string& column) {
        db::Connection connection(catalogueFile());
        return connection.scalarText("SELECT " + column + " FROM command_configs");
    }
};

TEST_F(CommandConfigTest, NewRecordHasTheDefaults) {
    // Taken before the record is built, so that it is a lower bound for createdAt.
    auto before = platform::now();
    CommandConfig config;
    EXPECT_FALSE(config.id.isNil());
    EXPECT_EQ(config.name, "");
    EXPECT_EQ(config.command, "");
    EXPECT_FALSE(config.preCommand);
    EXPECT_EQ(config.workingDirectory, "~");
    EXPECT_TRUE(config.environmentVariables.empty());
    EXPECT_FALSE(config.autoRestart);
    EXPECT_EQ(config.restartDelaySeconds, 5);
    EXPECT_EQ(config.sortOrder, 0);
    EXPECT_GE(config.createdAt, before);
    // A bound is used instead of equality, so two separate clock readings during construction pass
    // as well.
    EXPECT_LE(config.updatedAt - config.createdAt, std::chrono::seconds(1));
    EXPECT_FALSE(config.lastRunAt);
    EXPECT_FALSE(config.customIconType);
    EXPECT_NE(CommandConfig().id, config.id);
}

TEST_F(CommandConfigTest, ColumnNamesFollowTheFieldOrder) {
    const char* expected[] = {"id",
                              "name",
                              "command",
                              "pre_command",
                              "working_directory",
                              "environment_variables",
                              "auto_restart",
                              "restart_delay_seconds",
                              "sort_order",
                              "created_at",
                              "updated_at",
                              "last_run_at",
                              "custom_icon_type"};
    // The casts pin the numeric values too: 3 must give "pre_command", and that name must lead
    // back to 3. A new column needs an entry in expected and a higher loop bound.
    for (int i = 0; i < 13; ++i) {
        auto column = static_cast<CommandConfig::Columns>(i);
        EXPECT_EQ(CommandConfig::columnName(column), expected[i]);
        EXPECT_EQ(CommandConfig::column(expected[i]), column);
    }
    // The lookup knows the SQL names only; the key of the JSON form finds nothing.
    EXPECT_FALSE(CommandConfig::column("preCommand"));
    EXPECT_EQ(CommandConfig::tableName, "command_configs");
}

TEST_F(CommandConfigTest, EnvironmentIsCompactJsonWithEscapedSolidusAndRawUnicode) {
    EXPECT_EQ(encodeEnvironmentVariables({}), "{}");
    // Keys come out sorted, so NAME precedes PATH although it is given second. The slash and the
    // tab are escaped, while ë stays as raw UTF-8.
    EXPECT_EQ(encodeEnvironmentVariables({{"PATH", "/usr/bin"}, {"NAME", "Zoë \"q\" \\ \t"}}),
              "{\"NAME\":\"Zoë \\\"q\\\" \\\\ \\t\",\"PATH\":\"\\/usr\\/bin\"}");
    // The literal is split because a hex escape swallows every hex digit after it: "\x01b" would
    // be the single byte 0x1B instead of 0x01 followed by b.
    EXPECT_EQ(encodeEnvironmentVariables({{"CTRL", std::string("a\x01"
                                                               "b")}}),
              "{\"CTRL\":\"a\\u0001b\"}");
    // Text that is not UTF-8 cannot be written as JSON: the whole map is stored empty.
    EXPECT_EQ(encodeEnvironmentVariables({{"BAD", "\xff\xfe"}, {"GOOD", "x"}}), "{}");
}

TEST_F(CommandConfigTest, EnvironmentTextThatIsNotAnObjectOfStringsReadsAsEmpty) {
    struct Case {
        std::optional<std::string> text;
        EnvironmentVariables expected;
    };
    // One unusable value discards the whole map: {"A":"1","B":null} gives an empty map and not A
    // alone.
    const Case cases[] = {
        {std::nullopt, {}},
        {"{\"A\":\"1\",\"B\":\"two\"}", {{"A", "1"}, {"B", "two"}}},
        {"{ \"A\" : \"\\u00e9\\/\" }", {{"A", "é/"}}},
        {"{\"A\":1}", {}},
        {"{\"A\":\"1\",\"B\":null}", {}},
        {"[\"A\"]", {}},
        {"\"text\"", {}},
        {"", {}},
        {"{not json", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeEnvironmentVariables(c.text), c.expected) << c.text.value_or("NULL");
}

TEST_F(CommandConfigTest, RecordSurvivesAWriteAndARead) {
    CommandConfig config = command("web");
    config.preCommand = "npm install";
    config.workingDirectory = "~/src/web";
    config.environmentVariables = {{"URL", "http://x/y"}, {"QUOTE", "\"'\\"}, {"NAME", "Ünïcødé 名前"}};
    config.autoRestart = true;
    // Negative delays are kept as they are; neither saving nor loading clamps them.
    config.restartDelaySeconds = -3;
    config.sortOrder = 42;
    // The comparison below is exact, so a time from platform::now() must come back from its column
    // without losing precision.
    config.lastRunAt = platform::now();
    config.customIconType = "node";
    std::vector<CommandConfig> read = roundTrip(config);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], config);
    EXPECT_EQ(storedText("id"), config.id.toString());
}

TEST_F(CommandConfigTest, OptionalTextsKeepNullAndEmptyApart) {
    CommandConfig absent = command("absent");
    EXPECT_EQ(roundTrip(absent)[0], absent);
    EXPECT_FALSE(storedText("pre_command"));
    EXPECT_FALSE(storedText("custom_icon_type"));
    EXPECT_EQ(storedText("environment_variables"), "{}");

    // Without this the table would hold both records, and neither [0] nor storedText would be sure
    // to show the new one.
    std::filesystem::remove(catalogueFile());
    CommandConfig empty = command("empty");
    empty.preCommand = "";
    empty.customIconType = "";
    EXPECT_EQ(roundTrip(empty)[0], empty);
    // An optional equals "" only when it holds a value, so a stored NULL would fail here.
    EXPECT_EQ(storedText("pre_command"), "");
    EXPECT_EQ(storedText("custom_icon_type"), "");
}

TEST_F(CommandConfigTest, NullOrBrokenEnvironmentReadsEmptyAndIsRewrittenAsEmptyObject) {
    CatalogueDatabase database = openCatalogue();
    CommandConfig config = command("a");
    database.write([&](db::Connection& c) {
        config.save(c);
        // Older rows may hold anything here; NULL is possible in files whose column lost its constraint.
        c.execute("UPDATE command_configs SET environment_variables = '{\"A\":[1]}'");
    });
    auto read = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].environmentVariables.empty());
    // The broken text was read as an empty map, so saving the record replaces it with "{}".
    database.write([&](db::Connection& c) { read[0].save(c); });
    EXPECT_EQ(storedText("environment_variables"), "{}");
}

TEST_F(CommandConfigTest, ARowWhoseIdIsNotAUuidIsSkippedAndNamed) {
    CatalogueDatabase database = openCatalogue();
    database.write([&](db::Connection& c) {
        command("good").save(c);
        // Inserted through SQL because a CommandConfig holds a Uuid and could not carry 'abc' as
        // its id.
        c.run("INSERT INTO command_configs (id, name, command, created_at, updated_at) VALUES ('abc', 'bad', "
              "'x', "
              "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    });
    std::vector<std::string> named;
    CatalogueDatabase::setUnreadableCommandHandler(
        [&](const std::string& row, const std::string& reason) { named.push_back(row + ": " + reason); });
    auto commands = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    // The handler is shared by the whole process and refers to the local vector named. It is
    // cleared before the first ASSERT, which may leave the test early, so that no later read calls
    // it with a dangling reference.
    CatalogueDatabase::setUnreadableCommandHandler({});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "good");
    EXPECT_EQ(named, std::vector<std::string>{"'bad' (id abc): Invalid UUID: abc"});
}

TEST_F(CommandConfigTest, LowerCaseIdIsReadAndWrittenBackUpperCase) {
    CatalogueDatabase database = openCatalogue();
    Uuid id = Uuid::random();
    std::string lower = id.toString();
    // std::tolower is undefined for negative char values, hence the cast to unsigned char.
    for (auto& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    database.write([&](db::Connection& c) {
        // The second timestamp has no milliseconds, so this row also shows that the shorter form
        // is readable.
        c.run("INSERT INTO command_configs (id, name, command, created_at, updated_at) VALUES (?, 'n', 'x', "
              "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00')",
              lower);
    });
    auto read = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, id);
    // Comparing Uuid values says nothing about letter case; the text in the encoded row does.
    EXPECT_EQ(std::get<std::string>(*read[0].encodeRow().find("id")), id.toString());
}

TEST_F(CommandConfigTest, EqualityAndHashCoverEveryFieldButNotVariableOrder) {
    CommandConfig a = command("a");
    a.environmentVariables["X"] = "1";
    a.environmentVariables["Y"] = "2";
    CommandConfig b = a;
    // Refilled in the opposite order, so equality and hash may depend on the content alone.
    b.environmentVariables.clear();
    b.environmentVariables["Y"] = "2";
    b.environmentVariables["X"] = "1";
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CommandConfig>()(a), std::hash<CommandConfig>()(b));

    b.lastRunAt = a.createdAt;
    EXPECT_NE(a, b);
    // Going back to a copy of a leaves one differing field for each check. The next one turns an
    // absent preCommand into an empty one, which must count as a difference.
    b = a;
    b.preCommand = "";
    EXPECT_NE(a, b);
    b = a;
    b.restartDelaySeconds = 6;
    EXPECT_NE(a, b);
}

TEST_F(CommandConfigTest, KeyedFormLeavesOutAbsentOptionalsAndNeedsTheOthers) {
    CommandConfig config = command("json");
    config.environmentVariables = {{"A", "b"}};
    // ordered_json keeps insertion order, so the key list below also pins the order in which
    // toJson writes.
    nlohmann::ordered_json object = config.toJson();
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "command", "workingDirectory",
                                              "environmentVariables", "autoRestart", "restartDelaySeconds",
                                              "sortOrder", "createdAt", "updatedAt"}));
    // Parsing into nlohmann::json sorts the keys, so fromJson has to find its members by name and
    // not by position.
    nlohmann::json plain = nlohmann::json::parse(object.dump());
    plain["unknown"] = 1;
    EXPECT_EQ(CommandConfig::fromJson(plain), config);

    config.preCommand = "make";
    config.lastRunAt = platform::now();
    config.customIconType = "rust";
    EXPECT_EQ(CommandConfig::fromJson(nlohmann::json::parse(config.toJson().dump())), config);

    // The same object was accepted above without the three optional keys, so the missing sortOrder
    // alone causes the throw.
    plain.erase("sortOrder");
    EXPECT_ANY_THROW(CommandConfig::fromJson(plain));
}

TEST_F(CommandConfigTest, SaveInsertsOrUpdatesAndUpdateNeedsTheRow) {
    CatalogueDatabase database = openCatalogue();
    CommandConfig config = command("one");
    // The row does not exist yet; update must report that instead of inserting, and the exception
    // has to pass out through write.
    EXPECT_THROW(database.write([&](db::Connection& c) { config.update(c); }), RecordNotFoundError);
    database.write([&](db::Connection& c) { config.save(c); });
    config.name = "renamed";
    database.write([&](db::Connection& c) { config.update(c); });
    config.command = "changed";
    // The id is already stored, so save changes that row and the count stays at one.
    database.write([&](db::Connection& c) { config.save(c); });
    auto read = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], config);
    // The result tells whether a row was removed; deleting an id that is gone gives false and is
    // no error.
    EXPECT_TRUE(database.write([&](db::Connection& c) { return CommandConfig::deleteOne(c, config.id); }));
    EXPECT_FALSE(database.write([&](db::Connection& c) { return CommandConfig::deleteOne(c, config.id); }));
}

} // namespace
} // namespace runyard::test
