#include <QSignalSpy>

#include "shared/catalogue/CatalogueDatabase.h"
#include "Runyard/engine/state/ExternalChangeBridge.h"
#include "shared/catalogue/AppSettings.h"
#include "tests/engine_settings/AppCatalogueSupport.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/WaitFor.h"

namespace runyard::test {
namespace {

using ExternalChangeBridgeTest = AppCatalogueTest;

TEST_F(ExternalChangeBridgeTest, EachPostBecomesOneEventOnTheMainThread) {
    ExternalChangeBridge bridge;
    ASSERT_TRUE(bridge.startObserving());
    EXPECT_TRUE(bridge.startObserving()); // a second call changes nothing
    QSignalSpy events(&bridge, &ExternalChangeBridge::commandsChangedExternally);
    for (int i = 0; i < 3; ++i)
        platform::postNotification(platform::commandsChangedNotificationName);
    EXPECT_TRUE(processEventsUntil([&] { return events.count() >= 3; }));
    // Nothing more arrives afterwards: the event loop runs for a while to let a late one in.
    EXPECT_TRUE(waitPastDeferredSteps(200));
    EXPECT_EQ(events.count(), 3);
}

// The process-wide bridge observes the folder it was first started in, for the rest of the process: a
// fresh process of its own makes that this test's folder.
TEST_F(ExternalChangeBridgeTest, ReloadsFollowTheToolsChanges) {
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        CatalogueDatabase manager(StorageLocation::local());
        ASSERT_TRUE(manager.dbQueue());
        ExternalChangeBridge& bridge = ExternalChangeBridge::shared();
        ASSERT_TRUE(bridge.startObserving());
        std::vector<size_t> reloads;
        QObject::connect(&bridge, &ExternalChangeBridge::commandsChangedExternally, [&] {
            reloads.push_back(
                manager.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); }).size());
        });
        // The tool's side: its own connection, a change, then the post.
        for (int i = 0; i < 3; ++i) {
            CatalogueDatabase tool(settings::resolveStorageLocation());
            CommandConfig config;
            config.name = "cmd " + std::to_string(i);
            tool.write([&](db::Connection& c) { config.save(c); });
            platform::postNotification(platform::commandsChangedNotificationName);
        }
        EXPECT_TRUE(processEventsUntil([&] { return reloads.size() >= 3; }));
        EXPECT_EQ(reloads.size(), 3u);
        EXPECT_EQ(reloads.back(), 3u);
    });
}

TEST_F(ExternalChangeBridgeTest, OtherNamesAreNotDelivered) {
    ExternalChangeBridge bridge;
    ASSERT_TRUE(bridge.startObserving());
    QSignalSpy events(&bridge, &ExternalChangeBridge::commandsChangedExternally);
    platform::postNotification("com.zorvane.runyard.something-else");
    EXPECT_TRUE(waitPastDeferredSteps(300));
    EXPECT_EQ(events.count(), 0);
}

} // namespace
} // namespace runyard::test
