/*
 * Checks how a storage location is decoded, encoded and turned into a directory, and how settings
 * fall back to defaults. Decoding a location is strict and throws, whereas the settings functions
 * turn the same bad input into a default. Some of them take a JSON value and are called directly;
 * others read the settings file and environment variables, for which AppSettingsTest prepares a
 * private tree. In those tests the file and the variables stay in force until replaced, so the
 * order of the steps matters.
 */
#include <gtest/gtest.h>

#include "shared/catalogue/AppSettings.h"
#include "tests/catalogue/CatalogueFixture.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;

TEST(StorageLocationJson, DecodesExactlyOneKnownMember) {
    struct Case {
        std::string json;
        std::optional<StorageLocation> expected; // none: decoding fails
    };
    // Only known members are counted: "other" beside iCloud is ignored, but local together with
    // iCloud fails. The member's value must be an object, so {"local":true} fails, and custom also
    // needs a path that is a string.
    const Case cases[] = {
        {R"({"local":{}})", StorageLocation::local()},
        {R"({"iCloud":{}})", StorageLocation::iCloud()},
        {R"({"custom":{"path":"~/cat"}})", StorageLocation::custom("~/cat")},
        {R"( { "custom" : { "path" : "\/tmp\/x", "extra": 1 } } )", StorageLocation::custom("/tmp/x")},
        {R"({"iCloud":{},"other":true})", StorageLocation::iCloud()},
        {R"({"local":{"ignored":1}})", StorageLocation::local()},
        {R"({"local":{},"iCloud":{}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"custom":{}})", std::nullopt},
        {R"({"custom":{"path":3}})", std::nullopt},
        {R"({"local":true})", std::nullopt},
        {R"(["local"])", std::nullopt},
        {R"("local")", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(StorageLocation::fromJsonText(c.json), *c.expected) << c.json;
        } else {
            // Malformed text has to throw the same type as well-formed JSON of the wrong shape, so
            // a caller can handle both in one place.
            EXPECT_THROW(StorageLocation::fromJsonText(c.json), StorageLocationDecodingError) << c.json;
        }
    }
    // EXPECT_THROW cannot look at the message, so the error is caught by hand.
    try {
        StorageLocation::fromJsonText(R"({"local":{},"custom":{"path":"x"}})");
    } catch (const StorageLocationDecodingError& error) {
        EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
    }
    EXPECT_EQ(StorageLocation::local().toJsonText(), R"({"local":{}})");
    EXPECT_EQ(StorageLocation::iCloud().toJsonText(), R"({"iCloud":{}})");
    // Slashes are written plainly here, unlike in the text for environment variables, which
    // escapes them.
    EXPECT_EQ(StorageLocation::custom("/a/b").toJsonText(), R"({"custom":{"path":"/a/b"}})");
}

TEST(StorageLocationDirectory, ResolvesEachCase) {
    TempEnvironment env;
    EXPECT_EQ(StorageLocation::local().storageDirectory(), env.dataHome() / "Runyard");
    // Both cases share one folder yet remain different values, as the inequality below shows.
    EXPECT_EQ(StorageLocation::iCloud().storageDirectory(), StorageLocation::local().storageDirectory());
    // The tilde is not expanded at this level. For a path from the environment variable,
    // resolveStorageLocation does that beforehand.
    EXPECT_EQ(StorageLocation::custom("~/cat").storageDirectory(), fs::path("~/cat"));
    EXPECT_NE(StorageLocation::local(), StorageLocation::iCloud());
    EXPECT_NE(std::hash<StorageLocation>()(StorageLocation::custom("a")),
              std::hash<StorageLocation>()(StorageLocation::custom("b")));
}

TEST(StorageLocationDirectory, EnsureCreatesPrivateFoldersAndLeavesAnythingExistingAlone) {
    TempEnvironment env;
    // Neither a nor b exists yet, so the missing parent has to be created as well.
    fs::path nested = env.root() / "a" / "b";
    StorageLocation::custom(nested.string()).ensureStorageDirectory();
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(permissionsOf(nested), fs::perms::owner_all);

    // The path exists but is a plain file. The call neither throws nor replaces it, so success
    // does not prove that there is a directory.
    fs::path file = writeFile(env.root() / "plain", "x");
    EXPECT_NO_THROW(StorageLocation::custom(file.string()).ensureStorageDirectory());
    EXPECT_TRUE(fs::is_regular_file(file));

    // Nothing can be created below a regular file, and that failure must reach the caller.
    fs::path blocked = file / "below";
    EXPECT_THROW(StorageLocation::custom(blocked.string()).ensureStorageDirectory(), fs::filesystem_error);
}

class AppSettingsTest : public ::testing::Test {
  protected:
    // Replaces the whole file. The functions under test read it anew at each call, so a change
    // takes effect without a reset.
    void writeSettings(const std::string& text) {
        writeFile(env.configHome() / "com.zorvane.Runyard.json", text);
    }
    TempEnvironment env;
};

TEST_F(AppSettingsTest, EveryKeyHasItsDefaultWhenAbsentZeroOrInvalid) {
    nlohmann::json none = nlohmann::json::object();
    EXPECT_EQ(settings::storageLocation(none), StorageLocation::local());
    EXPECT_TRUE(settings::warnOnExitIfRunning(none));
    EXPECT_EQ(settings::preferredTerminalBundleId(none), "com.apple.Terminal");
    EXPECT_EQ(settings::outputFontFamily(none), "Menlo");
    EXPECT_EQ(settings::outputFontSize(none), 12);
    EXPECT_EQ(settings::outputBufferSize(none), 100000);
    EXPECT_TRUE(settings::persistOutput(none));
    EXPECT_EQ(settings::outputRetainedRuns(none), 5);
    EXPECT_FALSE(settings::showInMenuBar(none));
    EXPECT_EQ(settings::sidebarWidth(none), 220);

    // Zero counts as not set for these four numbers and gives the same result as a missing key.
    nlohmann::json zero = {
        {"outputFontSize", 0}, {"outputBufferSize", 0}, {"outputRetainedRuns", 0}, {"sidebarWidth", 0}};
    EXPECT_EQ(settings::outputFontSize(zero), 12);
    EXPECT_EQ(settings::outputBufferSize(zero), 100000);
    EXPECT_EQ(settings::outputRetainedRuns(zero), 5);
    EXPECT_EQ(settings::sidebarWidth(zero), 220);

    nlohmann::json wrongTypes = {{"storageLocation", {{"custom", {}}}},
                                 {"warnOnExitIfRunning", "no"},
                                 {"outputBufferSize", "many"},
                                 {"persistOutput", nullptr},
                                 {"outputRetainedRuns", -2},
                                 {"sidebarWidth", -5},
                                 {"preferredTerminalBundleId", 12}};
    EXPECT_EQ(settings::storageLocation(wrongTypes), StorageLocation::local());
    EXPECT_TRUE(settings::warnOnExitIfRunning(wrongTypes));
    EXPECT_EQ(settings::outputBufferSize(wrongTypes), 100000);
    EXPECT_TRUE(settings::persistOutput(wrongTypes));
    EXPECT_EQ(settings::outputRetainedRuns(wrongTypes), 5);
    // A negative width gives no width at all, whereas the negative outputRetainedRuns above falls
    // back to 5.
    EXPECT_EQ(settings::sidebarWidth(wrongTypes), std::nullopt);
    EXPECT_EQ(settings::preferredTerminalBundleId(wrongTypes), "com.apple.Terminal");

    nlohmann::json set = {{"storageLocation", {{"custom", {{"path", "/x"}}}}},
                          {"warnOnExitIfRunning", false},
                          {"outputFontSize", 14.5},
                          {"outputBufferSize", 25000},
                          {"persistOutput", 0},
                          {"outputRetainedRuns", 9},
                          {"showInMenuBar", true},
                          {"sidebarWidth", 300.5}};
    EXPECT_EQ(settings::storageLocation(set), StorageLocation::custom("/x"));
    EXPECT_FALSE(settings::warnOnExitIfRunning(set));
    EXPECT_EQ(settings::outputFontSize(set), 14.5);
    EXPECT_EQ(settings::outputBufferSize(set), 25000);
    EXPECT_FALSE(settings::persistOutput(set));
    EXPECT_EQ(settings::outputRetainedRuns(set), 9);
    EXPECT_TRUE(settings::showInMenuBar(set));
    EXPECT_EQ(settings::sidebarWidth(set), 300.5);
    // The location kept as JSON text reads the same.
    EXPECT_EQ(settings::storageLocation({{"storageLocation", R"({"iCloud":{}})"}}),
              StorageLocation::iCloud());
}

TEST_F(AppSettingsTest, ToolResolvesTheStorageLocation) {
    // Neither the file nor the variable exists yet, so this is the plain default.
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::local());
    writeSettings(R"({"storageLocation":{"custom":{"path":"/data/cat"}}})");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::custom("/data/cat"));
    // A value of nothing but spaces and tabs counts as unset, and the file decides.
    env.set("RUNYARD_STORAGE_DIR", " \t ");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::custom("/data/cat"));
    env.set("RUNYARD_STORAGE_DIR", "~/cat");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::custom((env.home() / "cat").string()));
    // The value is not trimmed. It begins with a space and not with the tilde, so it is not
    // expanded either and is used exactly as given.
    env.set("RUNYARD_STORAGE_DIR", " ~/cat ");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::custom(" ~/cat "));
    // The variable outranks the file; while it was set, the broken files below would never be
    // consulted.
    env.set("RUNYARD_STORAGE_DIR", std::nullopt);
    writeSettings("this is not json");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::local());
    // Valid JSON, but with two known members: the strict decoder rejects it and the result is the
    // default again.
    writeSettings(R"({"storageLocation":{"local":{},"iCloud":{}}})");
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::local());
}

TEST_F(AppSettingsTest, ToolDecidesWhetherToCaptureOutput) {
    EXPECT_TRUE(settings::persistOutputEnabled());
    writeSettings(R"({"persistOutput":false,"outputRetainedRuns":3})");
    EXPECT_FALSE(settings::persistOutputEnabled());
    EXPECT_EQ(settings::outputRetainedRunsSetting(), 3);
    struct Case {
        const char* value;
        bool expected;
    };
    // The file says false, so each true here must come from the variable. Surrounding blanks and
    // letter case are ignored, as " YES\t" shows.
    const Case cases[] = {{"On", true}, {" YES\t", true}, {"1", true},      {"true", true},
                          {"0", false}, {"off", false},   {"maybe", false}, {"", false} /* falls back */,
                          {"  ", false}};
    for (const auto& c : cases) {
        env.set("RUNYARD_PERSIST_OUTPUT", c.value);
        EXPECT_EQ(settings::persistOutputEnabled(), c.expected) << '"' << c.value << '"';
    }
    // With the key gone from the file the default is true. This shows that an empty variable
    // defers to the settings and does not mean false, which the table could not tell apart.
    writeSettings("{}");
    env.set("RUNYARD_PERSIST_OUTPUT", "");
    EXPECT_TRUE(settings::persistOutputEnabled());
}

} // namespace
} // namespace runyard::test
