// The ordered sidebar rows, group membership and the summaries views read.
#include <gtest/gtest.h>

#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {
namespace {

using platform::Uuid;

// The adHoc flag wins over the command: an ad hoc entry gets no command id even though the default
// argument supplies one. That default is evaluated anew in each call, so two entries made with it
// do not share a command.
RunningProcessPtr entry(const std::string& name, ProcessStatus status = ProcessStatus::stopped(),
                        std::optional<Uuid> command = Uuid::random(), bool adHoc = false) {
    RunningProcess::Settings settings;
    settings.id = Uuid::random();
    settings.name = name;
    settings.commandConfigId = adHoc ? std::nullopt : command;
    settings.isAdHoc = adHoc;
    settings.commandText = "true";
    settings.workingDirectory = "~";
    settings.status = status;
    settings.bufferCapacity = 10;
    return RunningProcess::create(settings);
}

SidebarSeparator separator(const std::string& label) {
    return {Uuid::random(), label, std::nullopt, 0};
}

// Flattens rows to text so that an order can be compared in one go. Separators get a "#" prefix to
// tell them from entries.
std::vector<std::string> names(const std::vector<ProcessSidebarItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.isProcess() ? item.processEntry()->displayName()
                                          : "#" + item.separatorValue().label);
    return result;
}

// Rows named by the order come first, and an id that matches nothing is skipped. Entries left over
// follow in their own order, then the separators left over. With an empty order this puts the
// entries before the separators.
TEST(SidebarItems, OrderedRowsThenMissingEntriesThenMissingSeparators) {
    auto a = entry("a"), b = entry("b"), c = entry("c");
    auto x = separator("x"), y = separator("y");
    // The order names x, b, a deleted row and a; c and y are missing from it.
    auto items = SidebarLayout::items({a, b, c}, {y, x}, {x.id, b->id(), Uuid::random(), a->id()});
    EXPECT_EQ(names(items), (std::vector<std::string>{"#x", "b", "a", "c", "#y"}));
    EXPECT_EQ(names(SidebarLayout::items({a, b}, {x}, {})), (std::vector<std::string>{"a", "b", "#x"}));
}

TEST(SidebarItems, GroupMembersAreTheSavedEntriesUpToTheNextSeparator) {
    // h is ad hoc: drawn below the "Ad Hoc" divider, it belongs to no group.
    auto a = entry("a"), h = entry("h", ProcessStatus::stopped(), std::nullopt, true), b = entry("b"), c = entry("c");
    auto x = separator("x"), y = separator("y"), z = separator("z");
    // The rows run x, a, h, c, y, z, b. Group x yields a and c, since h is passed over without
    // ending the group. Group y is empty because z follows directly, and group z runs to the end
    // of the list.
    auto items = SidebarLayout::items({a, h, b, c}, {x, y, z}, {x.id, a->id(), h->id(), c->id(), y.id, z.id, b->id()});
    EXPECT_EQ(SidebarLayout::processesInGroup(items, x.id), (std::vector<RunningProcessPtr>{a, c}));
    EXPECT_TRUE(SidebarLayout::processesInGroup(items, y.id).empty());
    EXPECT_EQ(SidebarLayout::processesInGroup(items, z.id), std::vector<RunningProcessPtr>{b});
    EXPECT_TRUE(SidebarLayout::processesInGroup(items, Uuid::random()).empty());
}

// A count of zero gives no summary at all, even with 4096 bytes reported. Zero memory means
// unknown and is left out of the text, and "proc" stays the same for one and for several.
TEST(SidebarItems, SummaryTextCountsProcessesAndAddsKnownMemory) {
    EXPECT_EQ(SidebarLayout::statusSummary(0, 4096), std::nullopt);
    EXPECT_EQ(SidebarLayout::statusSummary(1, 0), "1 proc");
    EXPECT_EQ(SidebarLayout::statusSummary(2, 0), "2 proc");
    EXPECT_EQ(SidebarLayout::statusSummary(1, 1536 * 1024), "1 proc, 1.5 MB");
}

// The summary pairs the number of running saved commands with a flag for a crashed one. A running
// and a crashed ad hoc entry leave it at 0 and false. Adding one running and one crashed saved
// command gives 1 and true, so the crashed one is not counted as running.
TEST(SidebarItems, MenuBarSummaryLooksOnlyAtSavedCommands) {
    auto adHocRunning = entry("h", ProcessStatus::running(), std::nullopt, true);
    auto adHocCrashed = entry("k", ProcessStatus::crashed(2), std::nullopt, true);
    auto saved = entry("s", ProcessStatus::running());
    auto items = SidebarLayout::items({adHocRunning, adHocCrashed}, {}, {});
    EXPECT_EQ(SidebarLayout::menuBarSummary(items), (SidebarLayout::MenuBarSummary{0, false}));

    auto savedCrashed = entry("c", ProcessStatus::crashed(1));
    items = SidebarLayout::items({adHocRunning, adHocCrashed, saved, savedCrashed}, {}, {});
    EXPECT_EQ(SidebarLayout::menuBarSummary(items), (SidebarLayout::MenuBarSummary{1, true}));
}

} // namespace
} // namespace runyard
