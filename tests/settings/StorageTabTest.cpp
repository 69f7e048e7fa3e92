/*
 * Drives the storage settings page over a real catalogue: the path and counts it shows, exporting
 * the database to a file and restoring it from one. Commands are saved through the fixture, a view
 * is built on the fixture's state, and an export or restore is started by a button click with a
 * queued dialog answer or by a direct call. Results are read after waiting for the catalogue
 * writes to finish, and exported files are opened separately, so their counts come from disk and
 * not from the state in memory.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "Runyard/settings/StorageSettingsView.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/db/Connection.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/WaitFor.h"

namespace runyard {
namespace {

using testing::child;
using testing::SettingsFixture;
namespace fs = std::filesystem;

size_t commandsIn(const fs::path& file) {
    // Read-only and without creation, so the check neither changes the file nor counts rows in an
    // empty database it made itself.
    db::OpenOptions options;
    options.readOnly = true;
    options.create = false;
    db::Connection connection(file, options);
    return CatalogueDatabase::fetchCommands(connection).size();
}

TEST(StorageTab, ShowsThePathAndFollowingCounts) {
    SettingsFixture f;
    f.saveCommand("web");
    // Built between the two saves: the first expectations cover the initial fill, the later ones
    // the updates of a view that already exists.
    StorageSettingsView view(*f.state);
    EXPECT_EQ(testing::labelText(&view, "databasePathLabel"),
              QString::fromStdString((f.env.dataHome() / "Runyard" / "runyard.sqlite").string()));
    EXPECT_EQ(testing::labelText(&view, "commandsSavedCount"), "1");
    EXPECT_EQ(testing::labelText(&view, "adHocCommandsCount"), "0");
    f.saveCommand("worker");
    f.state->recordAdHocHistory("ls", "/tmp");
    EXPECT_EQ(testing::labelText(&view, "commandsSavedCount"), "2");
    EXPECT_EQ(testing::labelText(&view, "adHocCommandsCount"), "1");
    // A custom location names a folder, and the fixed file name is appended to it: /srv/catalogue
    // shows as /srv/catalogue/runyard.sqlite.
    f.store->setStorageLocation(StorageLocation::custom("/srv/catalogue"));
    EXPECT_EQ(testing::labelText(&view, "databasePathLabel"), "/srv/catalogue/runyard.sqlite");
    // The month is padded to two digits, so March gives 03 and names sort by date.
    EXPECT_EQ(proposedExportName(QDate(2026, 3, 15)), "runyard-export-2026-03-15.sqlite");
}

TEST(StorageTab, ExportsAndReplacesAConfirmedFileButNeverTheLiveCatalogue) {
    SettingsFixture f;
    f.saveCommand("web");
    StorageSettingsView view(*f.state);
    view.show();
    fs::path target = f.env.root() / "exports" / "copy.sqlite";
    fs::create_directories(target.parent_path());
    // The answer must be queued before the click, because the dialog asks for it while the click
    // is being handled.
    f.fakes.dialogs.fileAnswers.push_back(QString::fromStdString(target.string()));
    QTest::mouseClick(child<QAbstractButton>(&view, "exportDatabaseButton"), Qt::LeftButton);
    f.state->waitForCatalogueWrites();
    // Only the prefix is compared, since the rest of the proposed name is a date.
    EXPECT_TRUE(f.fakes.dialogs.fileChoices.at(0).suggestedName.startsWith("runyard-export-"));
    EXPECT_EQ(f.fakes.dialogs.fileChoices.at(0).defaultSuffix, "sqlite");
    EXPECT_EQ(commandsIn(target), 1u);
    EXPECT_FALSE(f.state->alertError());

    // A file the user agreed to replace is replaced whole.
    f.saveCommand("worker");
    // Plain text takes the place of the first export. A count of 2 afterwards can come neither
    // from this text nor from the earlier copy, which held 1 command.
    test::writeFile(target, "old contents");
    view.exportTo(target);
    f.state->waitForCatalogueWrites();
    EXPECT_EQ(commandsIn(target), 2u);
    EXPECT_EQ(fs::directory_iterator(target.parent_path())->path(), target); // no temporary left

    // The live catalogue is refused and stays as it was.
    ::testing::internal::CaptureStdout();
    view.exportTo(f.state->catalogueDatabase()->databasePath());
    f.state->waitForCatalogueWrites();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // output begins with this prefix.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Export failed: ", 0), 0u);
    ASSERT_TRUE(f.state->alertError());
    EXPECT_EQ(f.state->alertError()->kind(), AppError::Kind::exportFailed);
    EXPECT_EQ(f.state->savedCommands().size(), 2u);
    EXPECT_EQ(commandsIn(f.state->catalogueDatabase()->databasePath()), 2u);
    // Its write-ahead log belongs to it as well.
    f.state->setAlertError(std::nullopt);
    // SQLite keeps recent commits in this file until they are moved into the main database, so
    // writing an export over it could destroy live data.
    view.exportTo(f.state->catalogueDatabase()->databasePath().string() + "-wal");
    f.state->waitForCatalogueWrites();
    ASSERT_TRUE(f.state->alertError());
    EXPECT_EQ(f.state->alertError()->message(), "The selected file is the current Runyard database");
    EXPECT_EQ(commandsIn(f.state->catalogueDatabase()->databasePath()), 2u);

    // A folder that cannot be written.
    f.state->setAlertError(std::nullopt);
    // The parent folders do not exist, and the export reports an error instead of creating them.
    view.exportTo(f.env.root() / "no" / "such" / "folder" / "x.sqlite");
    f.state->waitForCatalogueWrites();
    EXPECT_TRUE(f.state->alertError());
}

TEST(StorageTab, RestoreFailuresAreShownAndSuccessUpdatesTheCounts) {
    SettingsFixture f;
    f.saveCommand("web");
    StorageSettingsView view(*f.state);
    view.show();
    fs::path notCatalogue = test::writeFile(f.env.root() / "notes.sqlite", "just text");
    f.fakes.dialogs.fileAnswers.push_back(QString::fromStdString(notCatalogue.string()));
    QTest::mouseClick(child<QAbstractButton>(&view, "restoreDatabaseButton"), Qt::LeftButton);
    f.state->waitForCatalogueWrites();
    ASSERT_EQ(f.fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.alerts[0].title, "Restore Failed");
    EXPECT_EQ(f.fakes.dialogs.alerts[0].message, "The selected file is not a valid Runyard database");
    EXPECT_EQ(testing::labelText(&view, "commandsSavedCount"), "1");

    view.restoreFrom(f.state->catalogueDatabase()->databasePath()); // the live catalogue
    f.state->waitForCatalogueWrites();
    ASSERT_EQ(f.fakes.dialogs.alerts.size(), 2u);
    EXPECT_EQ(f.fakes.dialogs.alerts[1].message, "The selected file is the current Runyard database");

    // A real catalogue with three commands.
    fs::path other = f.env.root() / "other";
    {
        // The enclosing block destroys this catalogue before the restore below reads its file.
        CatalogueDatabase source(StorageLocation::custom(other.string()));
        source.write([](db::Connection& c) {
            for (const char* name : {"a", "b", "c"}) {
                CommandConfig config;
                config.name = name;
                config.command = "true";
                config.save(c);
            }
        });
    }
    view.restoreFrom(other / "runyard.sqlite");
    f.state->waitForCatalogueWrites();
    EXPECT_EQ(f.fakes.dialogs.alerts.size(), 2u);
    // The label may catch up only after the wait above returns, so it is polled for up to 5000 ms.
    // The expected 3 also shows that a restore replaces the catalogue: merging would give 1 + 3 =
    // 4.
    ASSERT_TRUE(test::waitFor([&] { return testing::labelText(&view, "commandsSavedCount") == "3"; }, 5000))
        << testing::labelText(&view, "commandsSavedCount").toStdString();

    // Cancelling does nothing.
    f.fakes.dialogs.fileAnswers.push_back(std::nullopt);
    QTest::mouseClick(child<QAbstractButton>(&view, "restoreDatabaseButton"), Qt::LeftButton);
    EXPECT_EQ(f.fakes.dialogs.alerts.size(), 2u);
}

} // namespace
} // namespace runyard
