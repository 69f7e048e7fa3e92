// Deleting, forgetting, clearing and filtering the ad-hoc history.
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

// Checks the ad-hoc history in both places it lives, the list held by AppState and the rows in the
// catalogue. Each operation changes the list at once and queues a write, so a test reads the rows
// through storedHistory() to learn what was really kept. The last two tests break or remove the
// catalogue to show how the list behaves when a write fails or there is nothing to write to.
class HistoryTest : public AppStateTestBase {
  protected:
    // Queued writes are waited for first; without that the read could see the table as it was
    // before the operation under test.
    std::vector<AdHocHistoryEntry> storedHistory() {
        state->waitForCatalogueWrites();
        return state->catalogueDatabase()->read(
            [](db::Connection& c) { return AdHocHistoryEntry::fetchRecent(c); });
    }
};

TEST_F(HistoryTest, ForgettingMatchesCommandAndDirectoryExactly) {
    state->recordAdHocHistory("npm test", "~/a");
    state->recordAdHocHistory("npm test", "~/b");
    // Differs from the forgotten entry by case alone, so it survives: three recorded, one
    // forgotten, two left.
    state->recordAdHocHistory("NPM test", "~/a");
    state->forgetAdHocCommand("npm test", "~/a");
    ASSERT_EQ(state->adHocHistory().size(), 2u);
    for (const auto& entry : state->adHocHistory())
        EXPECT_FALSE(entry.command == "npm test" && entry.workingDirectory == "~/a");
    EXPECT_EQ(storedHistory().size(), 2u);
}

TEST_F(HistoryTest, DeletingAndClearing) {
    state->recordAdHocHistory("ls", "~");
    state->recordAdHocHistory("pwd", "~");
    const auto first = state->adHocHistory()[0];
    state->deleteAdHocHistoryEntry(first);
    EXPECT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_EQ(storedHistory().size(), 1u);

    state->clearAdHocHistory();
    EXPECT_TRUE(state->adHocHistory().empty());
    EXPECT_TRUE(storedHistory().empty());
    // The spy starts after the first clear, so its count of 1 belongs to clearing a list that is
    // already empty.
    QSignalSpy spy(state.get(), &AppState::adHocHistoryChanged);
    state->clearAdHocHistory();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(HistoryTest, FilterSearchesOnlyTheCommandWithoutCase) {
    state->recordAdHocHistory("npm test", "~/a");
    state->recordAdHocHistory("make", "~/data");
    EXPECT_EQ(state->filteredAdHocHistory("").size(), 2u);
    auto found = state->filteredAdHocHistory("TEST");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].command, "npm test");
    EXPECT_EQ(state->filteredAdHocHistory("d").size(), 0u); // "~/data" is not searched
}

TEST_F(HistoryTest, FailuresArePrintedAndLeaveTheList) {
    state->recordAdHocHistory("ls", "~");
    // The entry has to be stored before the table goes, so that the failures come from the three
    // removals below.
    state->waitForCatalogueWrites();
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DROP TABLE adhoc_history"); });
    testing::internal::CaptureStdout();
    state->deleteAdHocHistoryEntry(state->adHocHistory()[0]);
    state->forgetAdHocCommand("ls", "~");
    state->clearAdHocHistory();
    EXPECT_TRUE(state->adHocHistory().empty()); // at once
    state->waitForCatalogueWrites();
    std::string printed = testing::internal::GetCapturedStdout();
    // The list was empty right after the clear; once the failed writes are handled the entry is
    // back.
    EXPECT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_NE(printed.find("Failed to delete ad-hoc history entry: "), std::string::npos);
    EXPECT_NE(printed.find("Failed to clear ad-hoc history: "), std::string::npos);
}

TEST_F(HistoryTest, WithoutACatalogueOnlyTheListChanges) {
    state->recordAdHocHistory("ls", "~");
    state->setCatalogueDatabase(std::make_shared<CatalogueDatabase>(StorageLocation::custom(workDir), nullptr));
    state->deleteAdHocHistoryEntry(state->adHocHistory()[0]);
    EXPECT_TRUE(state->adHocHistory().empty());
}

} // namespace
} // namespace runyard::test
