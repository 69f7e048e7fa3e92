// The catalogue locked by another program: the window's lists change at once, the writes wait on the
// catalogue's worker and land once the lock is gone; a lock held past the budget is shown as an error.
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

class LockedCatalogueTest : public AppStateTestBase {
  protected:
    // Another program's connection holding the catalogue's write lock until release().
    struct Lock {
        explicit Lock(const std::filesystem::path& file) : connection(file) { connection.execute("BEGIN IMMEDIATE"); }
        void release() { connection.execute("COMMIT"); }
        db::Connection connection;
    };
    std::filesystem::path catalogueFile() const { return state->catalogueDatabase()->databasePath(); }
};

TEST_F(LockedCatalogueTest, WritesWaitForTheLockOffTheMainThreadAndNothingIsLost) {
    auto web = storedCommand("web", "npm start");
    state->loadData();
    Lock lock(catalogueFile());
    const int retriesBefore = state->catalogueWriter().busyRetries();

    // Every change shows at once, while the lock is held.
    auto entry = RunningProcess::createFromCommand(web, std::nullopt, 10);
    state->appendProcess(entry);
    state->saveCommand(command("api", "make api"));
    state->updateLastRunTime(web);
    state->recordAdHocHistory("ls", workDir);
    state->addSeparator(entry->id(), "Tools", std::nullopt);
    EXPECT_EQ(state->savedCommands().size(), 2u);
    EXPECT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_EQ(state->sidebarItemOrder().size(), 2u);
    EXPECT_GT(state->catalogueWriter().pending(), 0);

    // Past the connection's own busy time-out the worker tries again instead of failing.
    ASSERT_TRUE(waitFor([&] { return state->catalogueWriter().busyRetries() > retriesBefore; }));
    EXPECT_FALSE(state->alertError());
    lock.release();

    state->waitForCatalogueWrites();
    EXPECT_FALSE(state->alertError());
    auto stored = state->catalogueDatabase()->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& config : stored)
        EXPECT_EQ(config.lastRunAt.has_value(), config.id == web.id) << config.name;
    EXPECT_EQ(state->catalogueDatabase()->read([](db::Connection& c) { return AdHocHistoryEntry::fetchRecent(c); }).size(),
              1u);
    EXPECT_EQ(storedOrder(), state->sidebarItemOrder());
}

TEST_F(LockedCatalogueTest, ALockHeldPastTheBudgetIsShownAndTheListKeepsWhatIsStored) {
    state->catalogueWriter().setBusyBudget(std::chrono::milliseconds(0));
    Lock lock(catalogueFile());
    testing::internal::CaptureStdout();
    state->saveCommand(command("api", "make api"));
    EXPECT_EQ(state->savedCommands().size(), 1u); // at once
    auto entry = RunningProcess::createAdHoc("ls", workDir, 10);
    state->appendProcess(entry);
    state->insertProcess(RunningProcess::createFromCommand(state->savedCommands()[0], std::nullopt, 10), entry->id());
    state->waitForCatalogueWrites();
    const std::string printed = testing::internal::GetCapturedStdout();
    lock.release();

    ASSERT_TRUE(state->alertError());
    EXPECT_EQ(state->alertError()->kind(), AppError::Kind::databaseError);
    EXPECT_TRUE(state->alertError()->message().contains("locked")) << state->alertError()->message().toStdString();
    EXPECT_TRUE(state->savedCommands().empty()); // the command that was never stored leaves the list
    EXPECT_NE(printed.find("Failed to persist sidebar state: "), std::string::npos) << printed;
}

} // namespace
} // namespace runyard::test
