#pragma once
// A real application state for widget tests: a catalogue, settings file and stores in a private
// temporary tree, the process engine on /bin/sh, recording fakes of the outside services, and the
// helpers every view's tests use to save commands and look at pixels.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/support/EngineSandbox.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/WaitFor.h"

QT_BEGIN_NAMESPACE
// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace runyard::test {

// Whether some pixel of `rect` in `image` is within `tolerance` of `color` in each channel.
inline bool hasColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 6) {
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance)
                return true;
        }
    return false;
}

class GuiStateTest : public ::testing::Test, protected EngineSandbox {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(env.home());
        openEngine();
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
    }
    // Views of the derived fixtures are released before this runs. Children still running are ended
    // before the state goes.
    void TearDown() override {
        host.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& entry : state->runningProcesses())
            if (entry->process && entry->status().isActive()) manager->forceStop(entry);
        waitFor(
            [&] {
                for (const auto& entry : state->runningProcesses())
                    if (entry->process && (entry->status().is(ProcessStatus::Kind::running) ||
                                           entry->status().is(ProcessStatus::Kind::runningPreCommand)))
                        return false;
                return true;
            },
            10000);
        state.reset();
    }

    // The saved commands as the catalogue file holds them, read through a connection of its own.
    std::vector<CommandConfig> storedCommands() const {
        state->waitForCatalogueWrites();
        return openCatalogue()->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    }

    using EngineSandbox::save;
    CommandConfig save(const std::string& name, const std::string& text) { return save(command(name, text)); }
    // Records an ad-hoc run in the history (catalogue and list).
    void recordHistory(const std::string& text, const std::string& directory) {
        state->recordAdHocHistory(text, directory);
        state->waitForCatalogueWrites();
    }

    testing::FakeUiServices fakes;
    // A window for views that need a parent.
    std::unique_ptr<QWidget> host;
};

} // namespace runyard::test
