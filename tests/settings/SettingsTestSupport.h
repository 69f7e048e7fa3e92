#pragma once
// Set-up of the settings window tests: recording outside services, a temporary home with its own
// settings file and catalogue, the app state over them, installers over a private tool folder and
// skill resources, and a private PATH for terminal programs.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "shared/platform/SettingsFile.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/WaitFor.h"

namespace runyard::testing {

namespace fs = std::filesystem;

using test::writeExecutable;

struct SettingsFixture {
    test::TempEnvironment env;
    FakeUiServices fakes;
    fs::path bin = env.root() / "bin";
    fs::path tools = env.root() / "app";
    fs::path resources = env.root() / "resources";
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CLIInstallManager> cli;
    std::unique_ptr<SkillInstallManager> skill;

    // `settings` is written to the settings file before anything reads it.
    explicit SettingsFixture(const nlohmann::json& settings = nlohmann::json::object()) {
        fs::create_directories(bin);
        env.set("PATH", bin.string() + ":/usr/bin:/bin");
        env.set("XDG_DATA_DIRS", (env.root() / "share").string());
        env.set("XDG_CACHE_HOME", (env.root() / "cache").string());
        env.set("SHELL", writeExecutable(bin / "login-shell", "printf '%s' \"__RY_PATH__/usr/bin\"\n").string());
        if (!settings.empty()) platform::writeSettingsFile(settings, nullptr, settingsFile());
        writeExecutable(tools / "runyard-cli", "echo tool\n");
        test::writeFile(resources / "RunyardSkill/skills/ask-runyard/SKILL.md", "---\nversion: 1.0\n---\n");
        test::writeFile(resources / "RunyardSkill/skills/ask-runyard/reference/cli-reference.md", "ref\n");
        test::writeFile(resources / "RunyardSkill/agents/runyard.md", "agent\n");
        store = std::make_unique<SettingsStore>(settingsFile());
        auto database = std::make_shared<CatalogueDatabase>(StorageLocation::local());
        state = std::make_unique<AppState>(database, store.get());
        cli = std::make_unique<CLIInstallManager>(CLIInstallManager::Locations{env.home(), tools});
        skill = std::make_unique<SkillInstallManager>(SkillInstallManager::Locations{env.home(), resources});
    }
    ~SettingsFixture() {
        skill.reset();
        cli.reset();
        state.reset();
        store.reset();
    }

    fs::path settingsFile() const { return env.configHome() / "com.zorvane.Runyard.json"; }
    // What the settings file holds once the store's writes are done.
    nlohmann::json saved() const {
        store->waitForWrites();
        return platform::readSettingsFile(settingsFile());
    }

    void saveCommand(const std::string& name) {
        CommandConfig config;
        config.name = name;
        config.command = "echo " + name;
        state->saveCommand(config);
    }
};

template <class T> T* child(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QString labelText(QWidget* root, const char* name) {
    QLabel* label = child<QLabel>(root, name);
    return label ? label->text() : QString();
}

// Whether the widget is shown inside its window (it and its parents visible).
inline bool shown(QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

inline QStringList comboTexts(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Counts the pixels of `image` close to `color`.
inline int pixelsNear(const QImage& image, const QColor& color, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Saves a grab when RUNYARD_SCREENSHOT_DIR is set (for looking at the tabs by eye).
inline void saveScreenshot(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("RUNYARD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(dir + "/" + name + ".png");
}

} // namespace runyard::testing
