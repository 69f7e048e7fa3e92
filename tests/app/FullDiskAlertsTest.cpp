// A full disk under the catalogue: every ad-hoc start fails to write its history and the sidebar, and
// the user is told once, not once a write, until a write gets through again.
#include "tests/app/ShellTestSupport.h"
#include "tests/support/SmallTmpfs.h"

namespace runyard::test {
namespace {

class FullDiskAlertsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Only the catalogue's folder is on the small disk.
        env.set("RUNYARD_RUNTIME_DIR", (env.root() / "runtime").string());
        tmpfs = std::make_unique<SmallTmpfs>(env.dataHome() / "Runyard", 8 * 1048576);
    }
    void TearDown() override {
        if (tmpfs) tmpfs->release();
        ShellTest::TearDown();
    }
    // Starts an ad-hoc command and waits until it ended and its catalogue writes came back.
    void startAdHoc(const std::string& text) {
        RunningProcessPtr entry = engine().runAdHoc(text, workDir);
        ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::stopped); }));
        state().waitForCatalogueWrites();
        QApplication::processEvents();
    }
    std::string shown() const {
        std::string text;
        for (const auto& alert : fakes.dialogs.alerts)
            text += alert.message.toStdString() + "\n";
        return text;
    }

    std::unique_ptr<SmallTmpfs> tmpfs;
};

TEST_F(FullDiskAlertsTest, OneFullDiskRaisesOneDialogHoweverManyStartsMeetIt) {
    RUNYARD_SKIP_UNLESS_MOUNTED(*tmpfs);
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    startAdHoc("echo before");
    ASSERT_TRUE(fakes.dialogs.alerts.empty()) << shown();
    fakes.dialogs.alertAnswers.assign(10, 0); // each dialog is dismissed at once

    ASSERT_TRUE(tmpfs->fill());
    for (const char* text : {"echo one", "echo two", "echo three"})
        startAdHoc(text);
    ASSERT_EQ(fakes.dialogs.alerts.size(), 1u) << shown();
    EXPECT_NE(shown().find("database or disk is full"), std::string::npos) << shown();

    // Space returns and a write gets through: a disk that fills again is a new one, told again.
    tmpfs->release();
    startAdHoc("echo after");
    EXPECT_EQ(fakes.dialogs.alerts.size(), 1u) << shown();
    ASSERT_TRUE(tmpfs->fill());
    startAdHoc("echo again");
    EXPECT_EQ(fakes.dialogs.alerts.size(), 2u) << shown();
}

} // namespace
} // namespace runyard::test
