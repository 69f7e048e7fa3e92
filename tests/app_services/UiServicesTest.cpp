#include <gtest/gtest.h>

#include "Runyard/app/services/UiServices.h"
#include "tests/gui_support/FakeUiServices.h"

namespace runyard {
namespace {

TEST(UiServicesTest, FakesAreUsedWhileInstalledAndTheSystemOnesAfter) {
    ui::Clipboard* system = ui::uiServices().clipboard;
    ASSERT_NE(system, nullptr);
    {
        testing::FakeUiServices fakes;
        ui::uiServices().clipboard->setText("copied");
        EXPECT_EQ(fakes.clipboard.text(), "copied");
        ui::uiServices().launcher->openUrl(QUrl("https://example.com"));
        ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);

        int chosen = -1;
        ui::uiServices().dialogs->showAlert(nullptr, {"Quit?", "", {{"Quit"}, {"Cancel"}}}, [&](int b) { chosen = b; });
        EXPECT_EQ(chosen, -1);
        fakes.dialogs.answerAlert(1);
        EXPECT_EQ(chosen, 1);
    }
    EXPECT_EQ(ui::uiServices().clipboard, system);
}

} // namespace
} // namespace runyard
