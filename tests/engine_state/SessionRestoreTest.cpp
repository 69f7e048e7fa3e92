// Stored sidebar rows turned back into entries, apart from the catalogue: rows the catalogue itself
// cannot hold twice (one id in two rows, two commands with one id) still give one entry each.
#include "Runyard/engine/state/SessionRestore.h"
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

class SessionRestoreTest : public AppStateTestBase {};

TEST_F(SessionRestoreTest, EachRowGivesOneEntryAtMostAndOnlyWhileItsCommandIsSaved) {
    CommandConfig api = command("API", "npm run api");
    CommandConfig sameId = command("Other", "npm run other");
    sameId.id = api.id;
    auto live = RunningProcess::createFromCommand(api, std::nullopt, 100);
    SidebarProcess liveRow = savedRow(api, "API");
    liveRow.id = live->id();
    const SidebarProcess first = savedRow(api, "API (2)");
    const SidebarProcess gone = savedRow(command("Gone", "x"), "Gone");
    const SidebarProcess noText = [&] {
        auto row = adHocRow("make", "~/a");
        row.commandText.reset();
        return row;
    }();
    const SidebarProcess adHoc = adHocRow("npm test", "~/a");

    const auto restored = SessionRestore::restoredEntries({liveRow, first, gone, noText, first, adHoc}, {api, sameId},
                                                          {live});

    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0]->id(), first.id);
    EXPECT_EQ(restored[0]->commandText(), "npm run api"); // the first command with the id
    EXPECT_EQ(restored[0]->displayName(), "API (2)");
    EXPECT_EQ(restored[0]->status(), ProcessStatus::stopped());
    EXPECT_EQ(restored[1]->id(), adHoc.id);
    EXPECT_TRUE(restored[1]->isAdHoc());
}

} // namespace
} // namespace runyard::test
