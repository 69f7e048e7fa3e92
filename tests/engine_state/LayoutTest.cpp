// Operations on the sidebar layout, what they store, and stopping or starting groups and everything.
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;
using platform::Uuid;

// Drives the sidebar order, separators, groups and summaries through AppState, then compares the
// result in memory with what the catalogue holds. entries() fills the sidebar with stopped, saved
// commands, and orderNames() turns the mixed list of ids back into readable names. Layout tests
// need no processes; the group and start-all tests launch real ones and stop them again before
// they end.
class LayoutTest : public AppStateTestBase {
  protected:
    // Saved entries named after their commands, placed in this order.
    std::vector<RunningProcessPtr> entries(std::initializer_list<const char*> names) {
        // The entry is marked stopped before it is appended, so a test begins with inactive rows
        // and sets any other status itself.
        std::vector<RunningProcessPtr> result;
        for (const char* name : names) {
            auto config = save(command(name, sleeper));
            auto entry = RunningProcess::createFromCommand(config, std::nullopt, 100);
            entry->setStatus(ProcessStatus::stopped());
            state->appendProcess(entry);
            result.push_back(entry);
        }
        return result;
    }
    // An id is tried as a process first and then as a separator, which is shown with a leading
    // "#". An id that matches neither is dropped, so the result can be shorter than the order
    // itself.
    std::vector<std::string> orderNames() {
        std::vector<std::string> names;
        for (const auto& id : state->sidebarItemOrder()) {
            if (auto entry = state->process(id))
                names.push_back(entry->displayName());
            else if (auto separator = state->separator(id))
                names.push_back("#" + separator->label);
        }
        return names;
    }
};

// The target is located with the moved row taken out. Moving A onto C leaves B, C, D and puts A
// before C, giving B, A, C, D; dropping a row onto itself leaves the order alone.
TEST_F(LayoutTest, AMovedRowLandsRightBeforeItsTarget) {
    struct Case {
        const char* moved;
        const char* target;
        std::vector<std::string> expected;
    } cases[] = {
        {"A", "C", {"B", "A", "C", "D"}},
        {"D", "B", {"A", "D", "B", "C"}},
        {"B", "B", {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        // The cases share one state, so entries, order and commands are emptied before each, or
        // rows of the previous case would show up in orderNames().
        state->setRunningProcesses({});
        state->setSidebarItemOrder({});
        state->setSavedCommands({});
        auto list = entries({"A", "B", "C", "D"});
        // Entries get new ids in each round, so the case table names them and the id is looked up
        // here.
        auto find = [&](const char* name) {
            for (const auto& e : list)
                if (e->displayName() == name) return e->id();
            return Uuid::random();
        };
        state->moveSidebarItem(find(c.moved), find(c.target));
        EXPECT_EQ(orderNames(), c.expected) << c.moved << " onto " << c.target;
        EXPECT_EQ(storedOrder(), state->sidebarItemOrder());
    }
    // An unknown id changes nothing and stores nothing.
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DELETE FROM sidebar_items"); });
    // With the table emptied beforehand, any store by this call would put rows back; an empty
    // stored order shows that none took place.
    state->moveSidebarItem(Uuid::random(), state->sidebarItemOrder()[0]);
    EXPECT_TRUE(storedOrder().empty());
}

TEST_F(LayoutTest, PersistenceStoresSavedEntriesAndSeparatorsButNeverAdHocOnes) {
    auto list = entries({"S"});
    auto adHocEntry = RunningProcess::createAdHoc("ls", workDir, 10);
    state->appendProcess(adHocEntry);
    // A separator goes in before the given row, so X lands ahead of S.
    state->addSeparator(state->sidebarItemOrder()[0], "X", std::nullopt);
    ASSERT_EQ(orderNames(), (std::vector<std::string>{"#X", "S", "ls"}));
    state->moveSidebarItem(adHocEntry->id(), list[0]->id()); // [X, H, S]

    auto stored = storedSidebar();
    ASSERT_EQ(stored.separators.size(), 1u);
    EXPECT_EQ(stored.separators[0].sortOrder, 0);
    ASSERT_EQ(stored.processes.size(), 1u);
    EXPECT_EQ(stored.processes[0].id, list[0]->id());
    // S is third in the sidebar but is stored as 1, because the ad-hoc row between X and S is left
    // out before positions are numbered. Stored positions therefore have no gaps.
    EXPECT_EQ(stored.processes[0].sortOrder, 1);

    // With no order at all, entries come first, then separators.
    auto p2 = entries({"P2"});
    // Clearing the order leaves the entries and separators themselves in place. The fallback then
    // stores S, P2 and X, with the ad-hoc entry still left out.
    state->setSidebarItemOrder({});
    state->persistSidebarState();
    auto order = storedOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], list[0]->id());
    EXPECT_EQ(order[1], p2[0]->id());
    EXPECT_EQ(order[2], state->sidebarSeparators()[0].id);
}

TEST_F(LayoutTest, InsertedEntriesFollowTheirRowAndAreSelected) {
    auto list = entries({"A", "B"});
    auto config = state->savedCommands()[0];
    // The name "A" is taken by the first row, so the unique name becomes "A (2)".
    auto inserted = RunningProcess::createFromCommand(config, state->uniqueDisplayName(config), 10);
    state->insertProcess(inserted, list[0]->id());
    EXPECT_EQ(orderNames(), (std::vector<std::string>{"A", "A (2)", "B"}));
    EXPECT_EQ(state->selectedProcessId(), inserted->id());
    auto last = RunningProcess::createFromCommand(config, std::string("A (3)"), 10);
    // A random id matches no row, and the entry then goes to the end instead of being refused.
    state->insertProcess(last, Uuid::random());
    EXPECT_EQ(orderNames().back(), "A (3)");
    EXPECT_EQ(storedOrder(), state->sidebarItemOrder());
}

TEST_F(LayoutTest, SeparatorsAreAddedRenamedReiconedAndDeleted) {
    auto list = entries({"A", "B"});
    // Adding a separator also makes it the one being edited, as the check of editingSeparatorId()
    // shows.
    state->addSeparator(list[1]->id(), "Category", std::nullopt);
    const auto id = state->sidebarSeparators()[0].id;
    EXPECT_EQ(orderNames(), (std::vector<std::string>{"A", "#Category", "B"}));
    EXPECT_EQ(state->editingSeparatorId(), id);

    // A label of blanks alone is refused and the old one stays. A label with other text is kept
    // exactly as typed, outer spaces included.
    state->renameSeparator(id, "   ");
    EXPECT_EQ(state->separator(id)->label, "Category");
    state->renameSeparator(id, " Tools ");
    EXPECT_EQ(state->separator(id)->label, " Tools ");
    EXPECT_EQ(storedSidebar().separators[0].label, " Tools ");
    state->setSeparatorIcon(id, "hammer");
    EXPECT_EQ(storedSidebar().separators[0].icon, std::optional<std::string>("hammer"));
    state->setSeparatorIcon(id, std::nullopt);
    EXPECT_EQ(state->separator(id)->icon, std::nullopt);

    state->addSeparator(Uuid::random(), "Last", std::string("star"));
    EXPECT_EQ(orderNames().back(), "#Last");
    const auto other = state->sidebarSeparators()[1].id;
    // An unknown id does not end or move the current edit, which is still on the separator added
    // last.
    state->beginEditingSeparator(Uuid::random());
    EXPECT_EQ(state->editingSeparatorId(), other);
    state->beginEditingSeparator(id);
    EXPECT_EQ(state->editingSeparatorId(), id);

    state->deleteSeparator(other); // not the one being edited
    EXPECT_EQ(state->editingSeparatorId(), id);
    state->deleteSeparator(id);
    EXPECT_EQ(state->editingSeparatorId(), std::nullopt);
    EXPECT_EQ(orderNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(storedSidebar().separators.empty());
}

// A group runs from its separator to the next one. Here the order is Group, Running, Counting,
// Starting, Other, Outside, so the group holds the first three entries and Outside must not be
// touched.
TEST_F(LayoutTest, StoppingAGroupCancelsCountdownsAndLeavesStartingMembers) {
    auto list = entries({"Running", "Counting", "Starting", "Outside"});
    state->addSeparator(list[0]->id(), "Group", std::nullopt);
    state->addSeparator(list[3]->id(), "Other", std::nullopt);
    const auto group = state->sidebarSeparators()[0].id;
    EXPECT_EQ(state->processesInGroup(group), (std::vector<RunningProcessPtr>{list[0], list[1], list[2]}));

    ASSERT_TRUE(launch(list[0]));
    list[1]->setStatus(ProcessStatus::crashed(1));
    // The long delay keeps the countdown pending until stopGroup() cancels it; a short one could
    // relaunch the entry first.
    ASSERT_TRUE(manager->scheduleAutoRestart(list[1], 60));
    // Only the status is set, with no process behind it, so any change to it would come from
    // stopGroup().
    list[2]->setStatus(ProcessStatus::starting());
    ASSERT_TRUE(launch(list[3]));

    state->stopGroup(group);
    ASSERT_TRUE(waitForStatus(list[0], Kind::stopped));
    // Cancelling the countdown leaves the crashed status as it was, since there is no process to
    // stop; only the restart task goes and a line is added to the output.
    EXPECT_EQ(list[1]->status(), ProcessStatus::crashed(1));
    EXPECT_TRUE(contains(bufferTexts(*list[1]), "⏹ Auto-restart cancelled"));
    EXPECT_FALSE(manager->hasRestartTask(list[1]->id()));
    EXPECT_EQ(list[2]->status(), ProcessStatus::starting());
    EXPECT_TRUE(list[3]->status().is(Kind::running));

    state->stopAll();
    ASSERT_TRUE(waitForStatus(list[3], Kind::stopped));
}

TEST_F(LayoutTest, StartAllRelaunchesOnlyInactiveEntries) {
    auto list = entries({"Stopped", "Crashed", "Starting"});
    list[1]->setStatus(ProcessStatus::crashed(2));
    list[2]->setStatus(ProcessStatus::starting());
    state->restartAll();
    // The text "up" comes from the launched command, so finding it proves a real run and not just
    // a changed status.
    for (int i : {0, 1})
        ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*list[i]), "up"); }));
    EXPECT_EQ(list[2]->status(), ProcessStatus::starting());
    // A count of 0 shows that the starting entry was passed over, not restarted and then put back
    // to starting.
    EXPECT_EQ(list[2]->restartCount(), 0);
    state->stopAll();
    ASSERT_TRUE(waitForStatus(list[0], Kind::stopped));
    ASSERT_TRUE(waitForStatus(list[1], Kind::stopped));
}

TEST_F(LayoutTest, SummariesFollowTheActiveEntries) {
    auto list = entries({"API", "Worker"});
    EXPECT_EQ(state->statusSummary(), std::nullopt);
    list[0]->setStatus(ProcessStatus::running());
    EXPECT_EQ(state->statusSummary(), QStringLiteral("1 proc"));
    list[1]->setStatus(ProcessStatus::running());
    // Three times 1024 squared bytes reads as 3 MB. The memory part is absent while no active
    // entry has reported usage.
    list[1]->setMemoryUsageBytes(3 * 1024 * 1024);
    EXPECT_EQ(state->statusSummary(), QStringLiteral("2 proc, 3 MB"));
    // A crashed entry leaves both the count and the memory sum, so the summary falls back to "1
    // proc" although Worker still holds its 3 MB figure.
    list[1]->setStatus(ProcessStatus::crashed(1));
    EXPECT_EQ(state->statusSummary(), QStringLiteral("1 proc"));
    EXPECT_EQ(state->menuBarSummary(), (SidebarLayout::MenuBarSummary{1, true}));

    state->setSelectedProcessId(list[1]->id());
    EXPECT_EQ(state->selectedProcess(), list[1]);
    // The id is accepted even though no entry has it; looking up the process then gives null,
    // which callers must expect.
    state->setSelectedProcessId(Uuid::random());
    EXPECT_EQ(state->selectedProcess(), nullptr);
    list[0]->setStatus(ProcessStatus::stopped());
}

} // namespace
} // namespace runyard::test
