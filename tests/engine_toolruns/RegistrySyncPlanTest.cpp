// The watcher's decisions over the tool's live runs, apart from the entries themselves.
#include <gtest/gtest.h>

#include "Runyard/engine/toolruns/RegistrySyncPlan.h"

namespace runyard {
namespace {

using Kind = RegistrySyncAction::Kind;
using platform::Uuid;

// Builds a row in memory only. Without a command the row's commandId stays unset, which marks an
// ad-hoc run; startSecond is an offset from a fixed moment, so only the order of the starts
// matters.
RuntimeInstance toolRun(const std::string& instanceId, std::optional<Uuid> command, int startSecond,
                        std::string source = "cli") {
    RuntimeInstance row;
    row.instanceId = instanceId;
    if (command) row.commandId = command->toString();
    row.source = std::move(source);
    row.startedAt = platform::Timestamp(std::chrono::seconds(1700000000 + startSecond));
    return row;
}

TEST(RegistrySyncPlan, KeepsTheToolsRunsOfSavedCommandsOldestFirst) {
    Uuid a = Uuid::random();
    // "adhoc" has no command and "app" comes from another source, so both go. "late" and "tie"
    // start in the same second and keep the order they were given in.
    auto rows =
        toolRunsOfSavedCommands({toolRun("late", a, 5), toolRun("adhoc", std::nullopt, 1),
                                 toolRun("app", a, 0, "app"), toolRun("early", a, 2), toolRun("tie", a, 5)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].instanceId, "early");
    EXPECT_EQ(rows[1].instanceId, "late");
    EXPECT_EQ(rows[2].instanceId, "tie");
}

TEST(RegistrySyncPlan, FirstEntryOfACommandTakesItsEarliestRun) {
    Uuid api = Uuid::random(), web = Uuid::random(), db = Uuid::random(), gone = Uuid::random();
    // The fields are the entry's command, whether it holds a child of its own, and the tool run it
    // shows now.
    std::vector<RegistrySyncEntry> entries = {
        {std::nullopt, false, std::nullopt}, // 0: ad hoc, never takes a run
        {api, false, std::nullopt},          // 1: adopts api's earliest run
        {api, false, std::string("OLD")},    // 2: second entry of api: its run is gone → finish
        {web, true, std::nullopt},           // 3: holds a child: web's run is shown nowhere
        {web, false, std::string("W1")},     // 4: web's run was claimed by entry 3 → finish
        {db, false, std::string("D1")},      // 5: same run again → refresh
        {gone, false, std::nullopt},         // 6: nothing to do
    };
    auto toolRuns = toolRunsOfSavedCommands(
        {toolRun("A2", api, 9), toolRun("A1", api, 1), toolRun("W1", web, 1), toolRun("D1", db, 3),
         toolRun("N1", Uuid::random(), 4), toolRun("BAD", std::nullopt, 0)});
    // Added after the filter, so that the planner itself meets an id that does not parse. It must
    // yield neither an action nor an unclaimed run.
    toolRuns.push_back(toolRun("X", std::nullopt, 0));
    toolRuns.back().commandId = "not-a-uuid";
    auto plan = planRegistrySync(entries, toolRuns);

    // Entries 1, 2, 4 and 5 get one action each, in the order of the entries; 0, 3 and 6 get none.
    ASSERT_EQ(plan.actions.size(), 4u);
    EXPECT_EQ(plan.actions[0].kind, Kind::adopt);
    EXPECT_EQ(plan.actions[0].entryIndex, 1u);
    // A1 started at second 1 and A2 at second 9, though A2 was listed first.
    EXPECT_EQ(plan.actions[0].row->instanceId, "A1");
    EXPECT_EQ(plan.actions[1].kind, Kind::finish);
    EXPECT_EQ(plan.actions[1].entryIndex, 2u);
    EXPECT_EQ(plan.actions[2].kind, Kind::finish);
    EXPECT_EQ(plan.actions[2].entryIndex, 4u);
    EXPECT_EQ(plan.actions[3].kind, Kind::refresh);
    EXPECT_EQ(plan.actions[3].entryIndex, 5u);
    // A2 and W1 are not taken by any entry either, but their commands have entries, so they are
    // not reported. Only a run whose command has no entry is left over.
    ASSERT_EQ(plan.unclaimed.size(), 1u);
    EXPECT_EQ(plan.unclaimed[0].second.instanceId, "N1");
}

TEST(RegistrySyncPlan, AnotherRunOfTheCommandIsAdoptedWithoutAFinish) {
    Uuid api = Uuid::random();
    // The entry shows A1 while only A2 is live. A single adopt moves it across; a finish before it
    // would report an end in between.
    auto plan = planRegistrySync({{api, false, std::string("A1")}}, {toolRun("A2", api, 3)});
    ASSERT_EQ(plan.actions.size(), 1u);
    EXPECT_EQ(plan.actions[0].kind, Kind::adopt);
    EXPECT_EQ(plan.actions[0].row->instanceId, "A2");
}

TEST(RegistrySyncPlan, EndedToolRunIsStoppedOnlyForItsUsualExitCodes) {
    // An unknown exit code counts as stopped.
    EXPECT_TRUE(toolRunEndedAsStopped(std::nullopt, false));
    // Besides 0 these are 128 plus SIGINT (2), SIGKILL (9) and SIGTERM (15), the usual results of
    // stopping a run.
    for (int code : {0, 130, 137, 143})
        EXPECT_TRUE(toolRunEndedAsStopped(code, false)) << code;
    for (int code : {1, 2, 127, -1})
        EXPECT_FALSE(toolRunEndedAsStopped(code, false)) << code;
    // With the second argument true, even code 1, a crash in the loop above, counts as stopped.
    EXPECT_TRUE(toolRunEndedAsStopped(1, true));
}

} // namespace
} // namespace runyard
