/*
 * Keeps a symbolic link to the command-line tool in the user's bin folder and works out whether
 * shells will find it there. Each refresh tests the link first, then decides about the PATH in
 * order of cost: this process's environment and the cached shell path, then a login-shell probe,
 * then the start-up files. The background form runs the probe on a detached thread and queues its
 * result to the main thread, where the flags change and the signals go out. Installing and
 * uninstalling end with such a refresh, and the pending probe is the state that ties overlapping
 * refreshes together.
 */
#include "Runyard/integrations/CLIInstallManager.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringDecoder>
#include <cstring>
#include <thread>

#include "Runyard/integrations/LoginShellProbe.h"
#include "Runyard/integrations/ShellPathLine.h"
#include "shared/platform/ExecutablePath.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Uuid.h"

namespace runyard {

namespace {

// Tested against the file's size and passed to the read as well, so a file that grows in between
// is still cut at 1 MiB.
constexpr qint64 startupFileLimit = 1024 * 1024;

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

[[noreturn]] void fail(const QString& what, const std::error_code& error) {
    throw InstallError((what + QStringLiteral(": ") + QString::fromStdString(error.message())).toStdString());
}

} // namespace

// A probe running on another thread; it reaches the manager only through the main thread, and only
// while the manager still waits for it.
struct CLIInstallManager::Probe {
    // Cleared by the manager's destructor and tested by the queued result. Both run on the main
    // thread, so the pointer needs no lock.
    CLIInstallManager* manager = nullptr;
};

CLIInstallManager::Locations CLIInstallManager::defaultLocations() {
    return {platform::homeDirectory(), platform::currentExecutablePath().parent_path()};
}

// The instance is created on first use and not deleted, so its destructor does not run during
// static destruction at exit.
CLIInstallManager& CLIInstallManager::shared() {
    static CLIInstallManager* manager = new CLIInstallManager(defaultLocations());
    return *manager;
}

// Signals sent from here reach nobody, since nothing can be connected yet. A new listener has to
// read the flags once itself.
CLIInstallManager::CLIInstallManager(Locations locations, QObject* parent)
    : QObject(parent), locations_(std::move(locations)) {
    // The app must not wait for a slow login shell while it starts.
    refreshStatusInBackground();
}

CLIInstallManager::~CLIInstallManager() {
    if (pendingProbe_) pendingProbe_->manager = nullptr;
}

std::optional<std::filesystem::path> CLIInstallManager::toolExecutablePath() const {
    if (locations_.toolDirectory.empty()) return std::nullopt;
    std::filesystem::path tool = locations_.toolDirectory / "runyard-cli";
    std::error_code error;
    if (!std::filesystem::is_regular_file(tool, error)) return std::nullopt;
    return tool;
}

// The field changes before the signal, so a listener that reads the flag sees the new value, and
// an unchanged value sends nothing.
void CLIInstallManager::setInstalled(bool value) {
    if (value == isInstalled_) return;
    isInstalled_ = value;
    emit isInstalledChanged(value);
}

void CLIInstallManager::setPathConfigured(bool value) {
    if (value == isPathConfigured_) return;
    isPathConfigured_ = value;
    emit isPathConfiguredChanged(value);
}

// Entries are compared as text, without touching the disk. With home /home/ann, "~/.local/bin"
// loses its first character and becomes "/home/ann" plus "/.local/bin", which matches. Forms such
// as "~ann/bin" go through expandTilde instead.
bool CLIInstallManager::pathContains(const std::optional<QString>& path, const std::filesystem::path& directory) const {
    if (!path || path->isEmpty()) return false;
    const QString wanted = pathText(directory);
    const QString home = pathText(locations_.home);
    for (const QString& piece : path->split(u':', Qt::SkipEmptyParts)) {
        QString entry = piece;
        if (entry == u"~" || entry.startsWith(QStringLiteral("~/")))
            entry = home + entry.mid(1);
        else if (entry.startsWith(u'~'))
            entry = QString::fromStdString(platform::expandTilde(entry.toStdString()));
        if (entry == wanted) return true;
    }
    return false;
}

bool CLIInstallManager::startupFilesMention() const {
    for (const char* name : {".zshrc", ".zprofile", ".bashrc", ".bash_profile", ".profile"}) {
        const std::filesystem::path file = locations_.home / name;
        struct stat info {};
        // stat follows links, so a linked start-up file counts. Testing the type before opening
        // matters because opening a named pipe could block the caller.
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > startupFileLimit) continue;
        QFile in(pathText(file));
        if (!in.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = in.read(startupFileLimit);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        // A file that is not valid UTF-8 is skipped, and the search goes on with the next one.
        if (decoder.hasError()) continue;
        if (text.contains(QStringLiteral(".local/bin"))) return true;
    }
    return false;
}

// Starts no process and reads no file, so it can run on the main thread before each probe and
// again when one ends.
bool CLIInstallManager::quickPathDecision() const {
    const QByteArray path = qgetenv("PATH");
    const std::filesystem::path directory = binDirectory();
    return pathContains(QString::fromLocal8Bit(path), directory) || pathContains(cachedLoginShellPath_, directory);
}

// A probed path is cached only if it holds the bin folder, so a later quick test can rely on it. A
// failed probe, or one without the folder, leaves the decision to the start-up files, where a line
// may be present that this process's environment does not reflect yet.
void CLIInstallManager::finishPathDecision(const std::optional<QString>& probed) {
    if (probed && pathContains(probed, binDirectory())) {
        cachedLoginShellPath_ = probed;
        setPathConfigured(true);
        return;
    }
    setPathConfigured(startupFilesMention());
}

void CLIInstallManager::refreshStatus() {
    std::error_code error;
    setInstalled(std::filesystem::exists(symlinkPath(), error));
    if (quickPathDecision()) {
        setPathConfigured(true);
        return;
    }
    finishPathDecision(shellprobe::loginShellPath(shellprobe::probeShell()));
}

void CLIInstallManager::refreshStatusInBackground() {
    std::error_code error;
    setInstalled(std::filesystem::exists(symlinkPath(), error));
    if (quickPathDecision()) {
        setPathConfigured(true);
        return;
    }
    if (pendingProbe_) return; // the running probe answers for this refresh too
    // The member is the lasting owner and the thread gets a weak reference. Once the manager is
    // gone the lock fails, and the result is dropped.
    auto probe = std::make_shared<Probe>();
    probe->manager = this;
    pendingProbe_ = probe;
    // Sent after the member is set, so isRefreshing() already returns true for listeners.
    emit isRefreshingChanged(true);
    std::weak_ptr<Probe> weak = probe;
    std::thread([weak, shell = shellprobe::probeShell()] {
        std::optional<QString> result = shellprobe::loginShellPath(shell);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // The application object is the context because it outlives individual managers. Queuing
        // moves the work from the probe's thread to the application's.
        QMetaObject::invokeMethod(
            app,
            [weak, result] {
                auto finished = weak.lock();
                if (!finished || !finished->manager) return;
                CLIInstallManager* manager = finished->manager;
                // Reset before the signals below, so isRefreshing() is false for their listeners
                // and one of them may start a new refresh.
                manager->pendingProbe_.reset();
                // A refreshStatus() call made while the probe ran may have filled the cache and
                // set the flag. Testing again keeps a probe that found less from overwriting that
                // answer.
                if (!manager->quickPathDecision()) manager->finishPathDecision(result);
                // Comes last, since callers waiting in whenPathDecided() expect the PATH flag to
                // be settled.
                emit manager->isRefreshingChanged(false);
            },
            Qt::QueuedConnection);
    }).detach();
}

void CLIInstallManager::install() {
    const std::filesystem::path bin = binDirectory();
    std::error_code error;
    // symlink_status looks at the entry itself, so a dangling link counts as present. is_directory
    // then follows it: a link to a folder is accepted, a dangling one is refused.
    if (!std::filesystem::exists(std::filesystem::symlink_status(bin, error))) {
        std::filesystem::create_directories(bin, error);
        if (error) fail(QStringLiteral("Could not create ~/.local/bin"), error);
    } else if (!std::filesystem::is_directory(bin, error)) {
        throw InstallError("~/.local/bin is not a folder.");
    }
    // The tool is found before anything at the link's place changes.
    std::optional<std::filesystem::path> tool = toolExecutablePath();
    if (!tool) throw CLIInstallError(CLIInstallError::Kind::binaryNotFound);

    const std::filesystem::path link = symlinkPath();
    // Looks at the link and not its target, so an old link is replaced even when the tool it
    // points to has gone, while a real file or folder is left untouched.
    auto status = std::filesystem::symlink_status(link, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status))
        throw CLIInstallError(CLIInstallError::Kind::linkPathOccupied);

    // A new link under a temporary name, renamed over the old link in one step.
    const std::filesystem::path temporary = bin / (".runyard-link-" + platform::Uuid::random().toString());
    // The target is made absolute because a relative one would be resolved from the bin folder,
    // where the link lies.
    std::filesystem::create_symlink(std::filesystem::absolute(*tool), temporary, error);
    if (error) fail(QStringLiteral("Could not create the link at ~/.local/bin/runyard"), error);
    std::filesystem::rename(temporary, link, error);
    if (error) {
        // A separate code for the clean-up keeps the rename's own error for the test and message
        // below.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        // Reached when a folder appears at the link's place after the earlier test.
        if (error == std::errc::is_a_directory) throw CLIInstallError(CLIInstallError::Kind::linkPathOccupied);
        fail(QStringLiteral("Could not create the link at ~/.local/bin/runyard"), error);
    }
    refreshStatusInBackground();
}

// When nothing is at the link's place this is no error, and the flags are still refreshed.
void CLIInstallManager::uninstall() {
    const std::filesystem::path link = symlinkPath();
    std::error_code error;
    auto status = std::filesystem::symlink_status(link, error);
    if (std::filesystem::exists(status) || std::filesystem::is_symlink(status)) {
        if (!std::filesystem::is_symlink(status)) throw CLIInstallError(CLIInstallError::Kind::linkPathOccupied);
        std::filesystem::remove(link, error);
        if (error) fail(QStringLiteral("Could not remove ~/.local/bin/runyard"), error);
    }
    refreshStatusInBackground();
}

// With no probe pending, the call runs before this function returns, so callers must be ready for
// it at once.
void CLIInstallManager::whenPathDecided(QObject* context, std::function<void()> call) {
    if (!isRefreshing()) {
        call();
        return;
    }
    // The handle exists only after connect() returns, yet the lambda needs it to disconnect
    // itself, so both share it through a pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &CLIInstallManager::isRefreshingChanged, context,
                          [connection, call = std::move(call)](bool refreshing) {
                              if (refreshing) return;
                              // Disconnecting first means the call runs once, even if it starts
                              // another refresh that signals again.
                              QObject::disconnect(*connection);
                              call();
                          });
}

QString CLIInstallManager::shellName() {
    return QFileInfo(QString::fromStdString(shellprobe::probeShell())).fileName();
}

// A shell outside these three, such as dash, gets ~/.profile.
QString CLIInstallManager::shellConfigFile() {
    const QString name = shellName();
    if (name == u"zsh") return QStringLiteral("~/.zshrc");
    if (name == u"bash") return QStringLiteral("~/.bashrc");
    if (name == u"fish") return QStringLiteral("~/.config/fish/config.fish");
    return QStringLiteral("~/.profile");
}

QString CLIInstallManager::pathLine() {
    // The namespace qualifier picks the free function. Without it, the name would find this
    // member, which takes no argument.
    return runyard::pathLine(shellName());
}

} // namespace runyard
