// Usage: settings_preview <folder>
// Saves the settings window's tabs as PNGs in <folder>, for looking at them (offscreen unless
// QT_QPA_PLATFORM says otherwise): every tab, and the CLI Tools and AI Agents tabs in each of the
// states a user meets (not installed, files missing, installed with and without ~/.local/bin on PATH).
// The same program before and after a change gives images that can be compared pixel by pixel.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Runyard/design/AppStyle.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/settings/SettingsView.h"
#include "Runyard/settings/SettingsWindow.h"

using namespace runyard;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and overwrites an existing file. The stream closes at the end of
// its statement, so the text is on disk for whoever reads it next.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

fs::path writeExecutable(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
}

// Runs the event loop until the manager has finished refreshing, within two limits. A refresh that
// ends after 3 ms still gets 50 ms in total, which leaves time for queued work and painting; one
// that ends after 700 ms stops the wait there; one that never ends is given up after 10 s, and the
// picture is taken as things stand.
void settle(CLIInstallManager& cli) {
    QElapsedTimer timer;
    timer.start();
    do QApplication::processEvents(QEventLoop::AllEvents, 20);
    while ((cli.isRefreshing() || timer.elapsed() < 50) && timer.elapsed() < 10000);
}

} // namespace

int main(int argc, char** argv) {
    // Checked before anything is created, so a wrong call leaves no folder behind.
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_preview <folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    std::string pattern = (fs::temp_directory_path() / "runyard-settings-preview-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    // Done before the application and the managers exist, so that they start out with these
    // private folders and not the user's own.
    for (auto [name, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                {"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_DIRS", "share"}}) {
        fs::create_directories(root / folder);
        fs::permissions(root / folder, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv(name, (root / folder).c_str(), 1);
    }
    const fs::path home = root / "home", bin = root / "bin", tools = root / "app", resources = root / "resources";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("SHELL", writeExecutable(bin / "zsh", "printf '%s' \"__RY_PATH__/usr/bin\"\n").c_str(), 1);
    // The files the two managers install from. They have to exist before the managers are built
    // and before the renames further down.
    writeExecutable(tools / "runyard-cli", "exit 0\n");
    writeFile(resources / "RunyardSkill/skills/ask-runyard/SKILL.md", "---\nversion: 1.0\n---\n");
    writeFile(resources / "RunyardSkill/skills/ask-runyard/reference/cli-reference.md", "ref\n");
    writeFile(resources / "RunyardSkill/agents/runyard.md", "agent\n");

    QApplication app(argc, argv);
    design::applyAppStyle(app);
    SettingsStore store(root / "config" / "com.zorvane.Runyard.json");
    AppState state(std::make_shared<CatalogueDatabase>(StorageLocation::local()), &store);
    CLIInstallManager cli({home, tools});
    SkillInstallManager skill({home, resources});
    // Lets a refresh begun during construction finish, so the first picture doesn't depend on its
    // timing.
    settle(cli);

    // Builds a new window for each picture, so nothing displayed in an earlier state carries over.
    // The tab is selected before settle() so that a refresh started by showing it is waited for as
    // well.
    auto shoot = [&](int tab, const QString& name) {
        auto* window = new SettingsWindow(state, cli, skill);
        window->show();
        window->view()->setCurrentIndex(tab);
        settle(cli);
        const QString file = out + "/" + name + ".png";
        window->grab().save(file);
        std::printf("%s\n", qPrintable(file));
        window->close();
        QApplication::processEvents();
    };

    shoot(0, "general");
    shoot(1, "storage");
    shoot(4, "about");

    // Files missing from the app, nothing installed.
    fs::rename(tools / "runyard-cli", root / "runyard-cli.away");
    // Moved aside and not deleted, so the same file can come back later. The destination is inside
    // the same temporary root because a rename cannot cross file systems.
    fs::rename(resources / "RunyardSkill/agents/runyard.md", root / "runyard.md.away");
    shoot(2, "cli-tools-missing");
    shoot(3, "ai-agents-missing");
    // The sources return before the next pictures, which must differ from the previous pair only
    // in this, and before the installs, which need them.
    fs::rename(root / "runyard-cli.away", tools / "runyard-cli");
    fs::rename(root / "runyard.md.away", resources / "RunyardSkill/agents/runyard.md");

    shoot(2, "cli-tools-not-installed");
    shoot(3, "ai-agents-not-installed");
    // The installs come after the pictures of the uninstalled state, since nothing below undoes
    // them. PATH still lacks the user's .local/bin here, which is what the next picture needs.
    cli.install();
    skill.install();
    shoot(2, "cli-tools-installed-not-on-path");
    shoot(3, "ai-agents-installed");
    ::setenv("PATH", (bin.string() + ":" + (home / ".local/bin").string() + ":/usr/bin:/bin").c_str(), 1);
    shoot(2, "cli-tools-installed-on-path");

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
