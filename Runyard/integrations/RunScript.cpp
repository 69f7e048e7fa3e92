/*
 * Builds the shell script that a terminal runs and stores it in a private folder. writeRunScript()
 * drives the whole path: runScriptText() makes the text, openScriptDirectory() opens the folder
 * step by step, old scripts are pruned, and the new file is created relative to the open folder.
 * Values shown in the banner are cleaned and quoted, the folder is only quoted, and the commands
 * go in as shell code. Failures are printed through printFailure() and come back as an empty
 * optional.
 */
#include "Runyard/integrations/RunScript.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <QFileInfo>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/integrations/AppVersion.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Uuid.h"

namespace runyard::terminal {

namespace {

constexpr time_t pruneAgeSeconds = 6 * 60 * 60;

// Owns one descriptor and closes it on destruction; a negative value means none. Declaring the
// move operations removes the copies, so two objects never close the same descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // After the swap the old descriptor is closed when `other` is destroyed.
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

std::string errorText(int code) {
    return std::strerror(code);
}

// Opens (creating it 0700 when missing) the folder `name` inside `parent`, never following a link, and
// accepts it only when it is ours and closed to others.
FileDescriptor openPrivateChild(int parent, const char* name, std::string& error) {
    // An existing item is accepted for now; the open and the checks below decide whether it may be
    // used.
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        error = std::string("cannot create folder ") + name + ": " + errorText(errno);
        return FileDescriptor();
    }
    FileDescriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        error = std::string("cannot open folder ") + name + ": " + errorText(errno);
        return fd;
    }
    struct stat info {};
    // Tested on the open descriptor, not the path, so the folder checked is the folder used later.
    // The mask 077 covers the group and other bits: mode 0700 passes, 0750 leaves 050 and is
    // refused.
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        error = std::string("the folder ") + name + " is not private to this user";
        return FileDescriptor();
    }
    return fd;
}

// The base folder: the runtime directory when usable, else the cache folder (created when missing).
std::filesystem::path baseDirectory(bool& isRuntime) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path to an existing folder counts; an unset, empty or relative value falls
    // through to the cache folder.
    if (runtime && *runtime == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
            isRuntime = true;
            return runtime;
        }
    }
    isRuntime = false;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return cache;
    return platform::homeDirectory() / ".cache";
}

FileDescriptor openScriptDirectory(std::filesystem::path& folder, std::string& error) {
    bool isRuntime = false;
    std::filesystem::path base = baseDirectory(isRuntime);
    folder = base / "runyard" / "run-scripts";
    if (!isRuntime) {
        std::error_code ignored;
        // Only the cache folder is created here; the runtime directory was already found to exist.
        // The error can be ignored because the open below fails and reports it.
        platform::createPrivateDirectories(base, ignored);
    }
    FileDescriptor baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd.valid()) {
        error = "cannot open " + base.string() + ": " + errorText(errno);
        return baseFd;
    }
    FileDescriptor runyard = openPrivateChild(baseFd.get(), "runyard", error);
    if (!runyard.valid()) return runyard;
    return openPrivateChild(runyard.get(), "run-scripts", error);
}

void pruneOldScripts(int directory) {
    // fdopendir() takes over the descriptor it is given and closedir() closes it, so a copy is
    // used to keep the caller's open.
    int copy = ::dup(directory);
    if (copy < 0) return;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return;
    }
    const time_t now = std::time(nullptr);
    while (dirent* entry = ::readdir(listing)) {
        if (std::strncmp(entry->d_name, "runyard-", 8) != 0) continue;
        struct stat info {};
        // Looks at a link itself, so the age tested belongs to the item that would be removed.
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The limit is 21600 seconds. With flags of 0 unlinkat() does not remove folders, so one
        // with a matching name stays.
        if (now - info.st_mtime > pruneAgeSeconds) ::unlinkat(directory, entry->d_name, 0);
    }
    ::closedir(listing);
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take only part of the bytes, so the loop moves on by what was accepted. On
        // failure errno is left for the caller to read.
        ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void printFailure(const std::string& reason) {
    log::toOutput(log::terminals(), "TerminalAppManager: Failed to write run script: " + reason);
}

bool holdsNul(const QString& text) {
    return text.contains(QChar(u'\0'));
}

} // namespace

QuoteStyle quoteStyleForShell(const QString& shell) {
    // Only the last path component counts, so `/usr/bin/fish` and `fish` are treated alike.
    return QFileInfo(shell).fileName() == u"fish" ? QuoteStyle::fish : QuoteStyle::posix;
}

QString quoteForShell(const QString& value, QuoteStyle style) {
    QString body = value;
    if (style == QuoteStyle::fish) {
        // Backslashes go first; in the other order the one added before each quote would be
        // doubled. `it's` becomes `'it\'s'`.
        body.replace(u'\\', QStringLiteral("\\\\"));
        body.replace(u'\'', QStringLiteral("\\'"));
    } else {
        // POSIX single quotes cannot hold a quote, so the text is closed, an escaped quote added
        // and the text reopened: `it's` becomes `'it'\''s'`.
        body.replace(u'\'', QStringLiteral("'\\''"));
    }
    return u'\'' + body + u'\'';
}

QString displayValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        char16_t u = c.unicode();
        // Covers the C0 controls, DEL, the C1 range (where U+009B alone can start a terminal
        // sequence) and the Unicode line and paragraph separators.
        bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
        out += control ? QChar(u' ') : c;
    }
    return out;
}

std::optional<QString> runScriptText(const RunScriptRequest& request, const QString& version) {
    const QString command = request.command.trimmed();
    std::optional<QString> preCommand;
    // A blank pre-command is treated as absent and gets neither a banner line nor a script line.
    if (request.preCommand && !request.preCommand->trimmed().isEmpty()) preCommand = request.preCommand->trimmed();
    for (const QString* value : {&request.name, &request.directory, &command, &request.shell})
        if (holdsNul(*value)) return std::nullopt;
    if (preCommand && holdsNul(*preCommand)) return std::nullopt;

    const QuoteStyle style = quoteStyleForShell(request.shell);
    auto quote = [style](const QString& value) { return quoteForShell(value, style); };
    // For the banner only; cd and the commands use the unaltered values, since replaced characters
    // there would change what runs.
    auto shown = [&](const QString& value) { return quote(displayValue(value)); };
    const QString rule = QString(50, QChar(0x2501));
    const QString ruleLine = QStringLiteral("printf '\\033[0;90m") + rule + QStringLiteral("\\033[0m\\n'");

    QStringList lines;
    if (request.includeShebang) {
        QString flags = request.keepShellOpen ? QStringLiteral(" -li") : QString();
        bool plainPath = !request.shell.isEmpty() &&
                         std::none_of(request.shell.begin(), request.shell.end(), [](QChar c) { return c.isSpace(); });
        // The kernel splits a shebang line at its first space; a shell path with spaces goes through env.
        lines << (plainPath ? QStringLiteral("#!") + request.shell + flags
                            : QStringLiteral("#!/usr/bin/env -S ") + quoteForShell(request.shell, QuoteStyle::posix) + flags);
    }
    lines << QStringLiteral("printf '\\n'");
    lines << ruleLine;
    // The version sits inside the single-quoted printf format, where a quote would end the string
    // and a backslash would start an escape, so both are removed.
    lines << QStringLiteral("printf '  \\033[1;36mRunyard v") + displayValue(version).remove(u'\'').remove(u'\\') +
                 QStringLiteral("\\033[0m\\n'");
    // Passed as an argument to `%s`, not put in the format, so a percent sign or backslash in the
    // name prints as it is.
    lines << QStringLiteral("printf '  \\033[1;37m%s\\033[0m\\n' ") + shown(request.name);
    if (preCommand) lines << QStringLiteral("printf '  \\033[0;90mpre-command:\\033[0m %s\\n' ") + shown(*preCommand);
    lines << QStringLiteral("printf '  \\033[0;90mcommand:\\033[0m     %s\\n' ") + shown(command);
    lines << QStringLiteral("printf '  \\033[0;90mdirectory:\\033[0m   %s\\n' ") + shown(request.directory);
    lines << ruleLine;
    lines << QStringLiteral("printf '\\n'");
    // A folder that cannot be entered must not run the command somewhere else.
    QString orElse = request.keepShellOpen ? QStringLiteral("exec ") + quote(request.shell) + QStringLiteral(" -l")
                                           : QStringLiteral("exit 1");
    // `--` keeps a folder name that starts with a dash from being read as an option. For /srv/app
    // without keepShellOpen this gives `cd -- '/srv/app' || exit 1`; the exec form replaces the
    // shell, so the lines after it do not run either.
    lines << QStringLiteral("cd -- ") + quote(request.directory) + QStringLiteral(" || ") + orElse;
    // Inserted unquoted because it is shell code. On its own line, it does not stop the command
    // below by returning a failure.
    if (preCommand) lines << *preCommand;
    lines << command;
    if (request.keepShellOpen) lines << QStringLiteral("exec ") + quote(request.shell) + QStringLiteral(" -l");
    return lines.join(u'\n') + u'\n';
}

std::optional<QString> writeRunScript(const RunScriptRequest& request, const QString& fileExtension,
                                      bool executable) {
    // The text is made before the disk is touched, so a refused request leaves no folder or file.
    std::optional<QString> text = runScriptText(request, shortVersion());
    if (!text) {
        printFailure("the command holds a NUL character");
        return std::nullopt;
    }
    std::string error;
    std::filesystem::path folder;
    FileDescriptor directory = openScriptDirectory(folder, error);
    if (!directory.valid()) {
        printFailure(error);
        return std::nullopt;
    }
    pruneOldScripts(directory.get());
    std::string name = "runyard-run-" + platform::Uuid::random().toString();
    if (!fileExtension.isEmpty()) name += "." + fileExtension.toStdString();
    // O_EXCL makes an existing name an error instead of overwriting it, and the name is resolved
    // inside the folder that was checked.
    FileDescriptor file(::openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 executable ? 0700 : 0600));
    if (!file.valid()) {
        printFailure(errorText(errno));
        return std::nullopt;
    }
    if (!writeAll(file.get(), text->toUtf8())) {
        // Saved first, because unlinkat() may change errno.
        int code = errno;
        ::unlinkat(directory.get(), name.c_str(), 0);
        printFailure(errorText(code));
        return std::nullopt;
    }
    return QString::fromStdString((folder / name).string());
}

} // namespace runyard::terminal
