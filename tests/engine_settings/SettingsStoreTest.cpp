/*
 * Runs the settings store against a JSON file in a temporary folder and checks what it returns for
 * absent or malformed values, what it writes and which signals it sends. Setters change the value
 * in memory at once while the file is written separately, so tests call `waitForWrites`, or
 * `storedFile` which does it for them, before looking at the disk. A second store opened on the
 * same path shows what was really saved, apart from the first one's memory.
 */
#include <QSignalSpy>
#include <unistd.h>

#include <random>

#include "Runyard/engine/settings/SettingsStore.h"
#include "tests/engine_settings/AppCatalogueSupport.h"
#include "tests/support/Unprivileged.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public AppCatalogueTest {
  protected:
    // The file once the store's writes are done.
    nlohmann::json storedFile(SettingsStore& store) {
        // Without this wait the parse below could meet a missing file or an older snapshot.
        store.waitForWrites();
        return nlohmann::json::parse(readFile(settingsFile()));
    }
};

// A fresh environment has no settings file, so each getter falls back to its default. Values
// without a default, such as the window frame and the custom terminal, come back empty.
TEST_F(SettingsStoreTest, EmptySettingsReadAsTheDefaults) {
    SettingsStore store(settingsFile());
    EXPECT_EQ(store.storageLocation(), StorageLocation::local());
    EXPECT_FALSE(store.loadWindowFrame());
    EXPECT_TRUE(store.warnOnExitIfRunning());
    EXPECT_EQ(store.preferredTerminalBundleId(), "com.apple.Terminal");
    EXPECT_FALSE(store.customTerminal());
    EXPECT_EQ(store.outputFontFamily(), "Menlo");
    EXPECT_EQ(store.outputFontSize(), 12);
    EXPECT_EQ(store.outputBufferSize(), 100000);
    EXPECT_TRUE(store.persistOutput());
    EXPECT_EQ(store.outputRetainedRuns(), 5);
    EXPECT_FALSE(store.showInMenuBar());
    EXPECT_EQ(store.sidebarWidth(), 220);
    EXPECT_FALSE(fs::exists(settingsFile())); // reading writes nothing
}

// Files that are there but do not read as settings: they are kept, not written over.
TEST_F(SettingsStoreTest, UnreadableSettingsFileIsMovedAsideBeforeTheFirstWrite) {
    std::string randomBytes(1 << 20, '\0');
    // The fixed seed gives the same megabyte of bytes on each run, so a failure can be repeated.
    std::mt19937 generator(24);
    for (char& byte : randomBytes)
        byte = static_cast<char>(generator());
    // The last case is valid JSON, so parsing alone does not make a file readable: the top level
    // must be an object.
    const std::pair<const char*, std::string> cases[] = {
        {"cut-off JSON", R"({"outputFontSize": 14, "persistOutput": tru)"},
        {"random bytes", randomBytes},
        {"a JSON value that is no object", "[1, 2]"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // Each round starts with an empty folder; otherwise copies set aside in earlier rounds
        // would upset the count of one below.
        fs::remove_all(settingsFile().parent_path());
        fs::create_directories(settingsFile().parent_path());
        writeFile(settingsFile(), content);
        SettingsStore store(settingsFile());
        QSignalSpy told(&store, &SettingsStore::unreadableFileSetAside);
        EXPECT_TRUE(store.isFileUnreadable());
        EXPECT_EQ(store.outputFontSize(), 12); // the defaults
        EXPECT_EQ(readFile(settingsFile()), content); // reading changes nothing

        // The first change triggers the move. The folder is scanned without waiting for writes, so
        // the old file must already be aside when the setter returns.
        store.setShowInMenuBar(true);
        std::vector<fs::path> aside;
        for (const auto& item : fs::directory_iterator(settingsFile().parent_path()))
            if (item.path().filename().string().starts_with(settingsFile().filename().string() + ".unreadable-"))
                aside.push_back(item.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), content);
        // Only the changed key is written; defaults are not copied into the new file.
        EXPECT_EQ(storedFile(store), (nlohmann::json{{"showInMenuBar", true}}));
        ASSERT_EQ(told.count(), 1);
        // The signal carries the path of the set-aside copy, so the user can be told where it
        // went.
        EXPECT_TRUE(told.at(0).at(0).toString().contains(QString::fromStdString(aside[0].string())));

        store.setShowInMenuBar(false); // told once only
        EXPECT_EQ(told.count(), 1);
        EXPECT_FALSE(store.isFileUnreadable());
    }
}

TEST_F(SettingsStoreTest, EmptyOrMissingSettingsFileIsNotSetAside) {
    // A file that is empty or holds only white space has nothing worth keeping, so it counts as no
    // settings, just like a missing one.
    for (const char* content : {"", " \n"}) {
        writeFile(settingsFile(), content);
        SettingsStore store(settingsFile());
        EXPECT_FALSE(store.isFileUnreadable());
        EXPECT_FALSE(store.setAsideUnreadableFile());
    }
    fs::remove(settingsFile());
    SettingsStore missing(settingsFile());
    EXPECT_FALSE(missing.isFileUnreadable());
}

TEST_F(SettingsStoreTest, UnreadableFileThatCannotBeMovedIsNeverWrittenOver) {
    if (geteuid() == 0) return runCurrentTestAsNobody(); // root ignores folder permissions
    writeFile(settingsFile(), "{ broken");
    SettingsStore store(settingsFile());
    const fs::path folder = settingsFile().parent_path();
    // Without write permission on the folder, the file can be neither renamed nor replaced, though
    // it can still be read.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    store.setShowInMenuBar(true);
    // Gives the permission back so that the folder's contents can be deleted again.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(readFile(settingsFile()), "{ broken");
    EXPECT_TRUE(store.showInMenuBar()); // kept in memory
    // Nothing is waited for here: this failure is known as soon as the setter returns, unlike a
    // failed write, whose result arrives later.
    EXPECT_FALSE(store.lastWriteError().empty());
}

TEST_F(SettingsStoreTest, InvalidStoredValuesReadAsDefaults) {
    // Each value is wrong in its own way: two storage locations at once, numbers out of range,
    // text where a number or a boolean belongs, and an incomplete terminal. One bad value does not
    // spoil the others.
    writeFile(settingsFile(), R"({"storageLocation":{"local":{},"iCloud":{}},"outputFontSize":0,
        "outputBufferSize":"lots","outputRetainedRuns":0,"windowFrameWidth":0,"windowFrameHeight":500,
        "customTerminal":{"name":"T","appPath":"/x"},"sidebarWidth":-1,"warnOnExitIfRunning":"no"})");
    SettingsStore store(settingsFile());
    EXPECT_EQ(store.storageLocation(), StorageLocation::local());
    EXPECT_EQ(store.outputFontSize(), 12);
    EXPECT_EQ(store.outputBufferSize(), 100000);
    EXPECT_EQ(store.outputRetainedRuns(), 5);
    // A stored width of 0 is replaced by 900, the valid height of 500 is kept, and the absent
    // position reads as 0, 0. With no width key at all there would be no frame.
    EXPECT_EQ(store.loadWindowFrame(), QRectF(0, 0, 900, 500));
    EXPECT_FALSE(store.customTerminal()); // lacks three of its five keys
    // A negative width reads as no value, not as the 220 that an absent key gives.
    EXPECT_EQ(store.sidebarWidth(), std::nullopt);
    EXPECT_TRUE(store.warnOnExitIfRunning());
}

TEST_F(SettingsStoreTest, SettersPersistAtomicallyAndSignalOnlyOnChange) {
    SettingsStore store(settingsFile());
    QSignalSpy menuBar(&store, &SettingsStore::showInMenuBarChanged);
    QSignalSpy any(&store, &SettingsStore::settingChanged);
    store.setShowInMenuBar(true);
    store.setShowInMenuBar(true);
    EXPECT_EQ(menuBar.count(), 1);
    store.setOutputBufferSize(25000);
    // The 0 is stored as 1, which still differs from the default of 5, so this call signals too.
    store.setOutputRetainedRuns(0); // the store keeps at least one run
    store.setPersistOutput(false);
    store.setOutputFontSize(14);
    // Six calls make five signals, because the repeated `setShowInMenuBar(true)` changes nothing.
    EXPECT_EQ(any.count(), 5);
    EXPECT_EQ(any.at(0).at(0).toString(), "showInMenuBar");

    store.waitForWrites();
    // The file must be readable and writable by its owner alone (0600).
    EXPECT_EQ(fs::status(settingsFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    nlohmann::json file = storedFile(store);
    EXPECT_EQ(file["showInMenuBar"], true);
    EXPECT_EQ(file["outputBufferSize"], 25000);
    EXPECT_EQ(file["outputRetainedRuns"], 1);
    EXPECT_EQ(file["persistOutput"], false);
    // The tool reads the same values.
    EXPECT_FALSE(settings::persistOutputEnabled());
    // These functions take no store: they find the settings file through the test's environment,
    // so both sides must agree on its path and keys.
    EXPECT_EQ(settings::outputRetainedRunsSetting(), 1);

    SettingsStore reread(settingsFile());
    EXPECT_EQ(reread.outputBufferSize(), 25000);
    EXPECT_EQ(reread.outputFontSize(), 14);
}

TEST_F(SettingsStoreTest, StorageLocationIsWrittenEvenWhenEqualButSignalsOnlyChanges) {
    SettingsStore store(settingsFile());
    QSignalSpy changed(&store, &SettingsStore::storageLocationChanged);
    // Local is already the default, so no signal is sent, yet the key is written and the choice
    // becomes explicit in the file.
    store.setStorageLocation(StorageLocation::local());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storedFile(store)["storageLocation"], (nlohmann::json{{"local", nlohmann::json::object()}}));
    store.setStorageLocation(StorageLocation::custom("~/cat"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.storageLocation(), StorageLocation::custom("~/cat"));
    // A location is stored as an object whose single key names the kind, with any details inside
    // it.
    EXPECT_EQ(storedFile(store)["storageLocation"], (nlohmann::json{{"custom", {{"path", "~/cat"}}}}));
    EXPECT_EQ(settings::resolveStorageLocation(), StorageLocation::custom("~/cat"));
}

TEST_F(SettingsStoreTest, WindowFrameRoundTripsAndNeedsItsWidth) {
    SettingsStore store(settingsFile());
    store.saveWindowFrame(QRectF(10, 20, 1024, 768));
    // The second store reads from the disk, so the write has to be finished first.
    store.waitForWrites();
    EXPECT_EQ(SettingsStore(settingsFile()).loadWindowFrame(), QRectF(10, 20, 1024, 768));
    // The height and position are still stored, but without a width they do not make a frame.
    store.removeValue("windowFrameWidth");
    EXPECT_FALSE(store.loadWindowFrame());
}

TEST_F(SettingsStoreTest, CustomTerminalNamingABuiltInOneIsIgnored) {
    SettingsStore store(settingsFile());
    QSignalSpy changed(&store, &SettingsStore::customTerminalChanged);
    CustomTerminal terminal{"My Term", "", "/opt/term/bin/term", "--dir {dir}", "-e {cmd}"};
    store.setCustomTerminal(terminal);
    EXPECT_EQ(store.customTerminal(), terminal);
    EXPECT_EQ(storedFile(store)["customTerminal"]["openArguments"], "--dir {dir}");
    // This identifier belongs to a built-in terminal, so the getter returns nothing while the
    // stored entry remains.
    terminal.bundleIdentifier = "com.googlecode.iterm2";
    store.setCustomTerminal(terminal);
    EXPECT_FALSE(store.customTerminal());
    EXPECT_TRUE(store.hasValue("customTerminal")); // kept, only not used
    store.setCustomTerminal(std::nullopt);
    EXPECT_FALSE(store.hasValue("customTerminal"));
    // Setting, replacing and removing the terminal each signal once.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheValueAndReportsIt) {
    fs::path file = env.root() / "blocked" / "settings.json";
    // A plain file in the folder's place makes the write fail even for root, whom permissions
    // would not stop.
    writeFile(env.root() / "blocked", "a file where the folder should be");
    SettingsStore store(file);
    store.setShowInMenuBar(true);
    EXPECT_TRUE(store.showInMenuBar());
    // The writer's result comes back through the event loop, without anyone waiting for it.
    EXPECT_TRUE(processEventsUntil([&] { return !store.lastWriteError().empty(); }));
}

TEST_F(SettingsStoreTest, ReloadSignalsWhatChangedOnDisk) {
    SettingsStore store(settingsFile());
    store.setShowInMenuBar(true);
    store.waitForWrites(); // its own write lands before the other program's
    // The spies are attached after the store's own change, so they count only what `reload` sends.
    QSignalSpy menuBar(&store, &SettingsStore::showInMenuBarChanged);
    QSignalSpy location(&store, &SettingsStore::storageLocationChanged);
    // The menu bar value is the same as before and must stay silent; the location goes from the
    // default, local, to iCloud and signals once.
    writeFile(settingsFile(), R"({"showInMenuBar":true,"storageLocation":{"iCloud":{}}})");
    store.reload();
    EXPECT_EQ(menuBar.count(), 0);
    EXPECT_EQ(location.count(), 1);
    EXPECT_EQ(store.storageLocation(), StorageLocation::iCloud());
}

TEST_F(SettingsStoreTest, OutputBufferSizeOptions) {
    const auto& options = SettingsStore::outputBufferSizeOptions();
    // Stops the test here if the size is wrong, since the checks below index the first and last
    // entries.
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[0].label, "10,000 lines");
    EXPECT_EQ(options[0].lines, 10000);
    EXPECT_EQ(options[4].label, "500,000 lines");
    EXPECT_EQ(options[4].lines, 500000);
}

} // namespace
} // namespace runyard::test
