/*
 * Copies the bundled skill files into the folder under claudeRoot(), removes them again and keeps
 * the installed flag in step with the disk. install() finds all sources, writes each through a
 * temporary file and a rename, then clears the legacy folder; uninstall() reverses this, and both
 * end in refreshStatus(), which signals a change. refreshInstalledSkill() decides from the version
 * lines, or from a legacy folder, whether install() should run.
 */
#include "Runyard/integrations/SkillInstallManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shared/platform/ExecutablePath.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Uuid.h"

namespace runyard {

namespace {

constexpr qint64 fileSizeLimit = 4 * 1024 * 1024;
// Bounds two directory walks with different outcomes: past it locateBundleFile() finds nothing,
// and hasLegacySkill() says no, so nothing is deleted.
constexpr int walkEntryLimit = 20000;

struct BundleFile {
    const char* bundledName;
    const char* relativePath;
};

// One table drives install, uninstall, the availability check and the recognition of legacy files.
// A new row takes part in all of them, but uninstall() names the folders it removes itself.
constexpr BundleFile bundleFiles[] = {
    {"SKILL.md", "skills/ask-runyard/SKILL.md"},
    {"cli-reference.md", "skills/ask-runyard/reference/cli-reference.md"},
    {"runyard.md", "agents/runyard.md"},
};

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

[[noreturn]] void fail(const std::string& what, const std::string& reason) {
    throw InstallError(what + ": " + reason);
}

bool isOurFileName(const std::string& name) {
    for (const auto& file : bundleFiles)
        if (QString::fromStdString(name).compare(QLatin1String(file.bundledName), Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::optional<QByteArray> readSmallFile(const std::filesystem::path& path, std::string& reason) {
    QFile in(pathText(path));
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString().toStdString();
        return std::nullopt;
    }
    // The extra byte tells a file of exactly the limit, which is accepted, from a larger one.
    QByteArray bytes = in.read(fileSizeLimit + 1);
    if (bytes.size() > fileSizeLimit) {
        reason = "the file is too large";
        return std::nullopt;
    }
    return bytes;
}

// Writes the bytes under a temporary name beside the destination, then renames it into place.
void writeThroughRename(const std::filesystem::path& destination, const QByteArray& bytes, const std::string& shown) {
    // The same folder means the same file system, which rename() needs to swap the file in one
    // step: a reader sees the old content or the whole new one. A symbolic link at the destination
    // is itself replaced and its target left alone.
    const std::filesystem::path temporary =
        destination.parent_path() / ("." + destination.filename().string() + ".runyard-" + platform::Uuid::random().toString());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) fail("Could not write " + shown, std::strerror(errno));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            // Kept before close() and unlink(), which may overwrite errno.
            int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            fail("Could not write " + shown, std::strerror(code));
        }
        data += written;
        left -= written;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        if (code == EISDIR) fail("Could not write " + shown, "a folder is in its place");
        fail("Could not write " + shown, std::strerror(code));
    }
}

// Trims spaces, tabs and the other space separators; line breaks and carriage returns stay.
QStringView trimSpaces(QStringView text) {
    auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Reads one version part as a signed whole number. Empty text, a lone sign, any other character or
// a value out of range gives 0, so `3-beta` counts as 0, not 3.
int64_t versionPart(QStringView part) {
    qsizetype i = 0;
    bool negative = false;
    if (!part.isEmpty() && (part[0] == u'+' || part[0] == u'-')) {
        negative = part[0] == u'-';
        i = 1;
    }
    if (i == part.size()) return 0;
    int64_t value = 0;
    for (; i < part.size(); ++i) {
        QChar c = part[i];
        if (c < u'0' || c > u'9') return 0;
        int digit = c.unicode() - u'0';
        // Tests before multiplying, as signed overflow is undefined. INT64_MAX ends in 807: after
        // 922337203685477580 a digit 7 still fits the bound, while 8 lowers it to
        // 922337203685477579 and is caught.
        if (value > (INT64_MAX - digit) / 10) {
            // INT64_MIN is the one value whose magnitude exceeds INT64_MAX.
            if (negative && i + 1 == part.size() && value == INT64_MAX / 10 && digit == 8) return INT64_MIN;
            return 0;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

SkillInstallManager::Locations SkillInstallManager::defaultLocations() {
    return {platform::homeDirectory(), platform::currentExecutablePath().parent_path() / "resources"};
}

SkillInstallManager& SkillInstallManager::shared() {
    // Created on the first call, whose thread the QObject then belongs to. It is not deleted, so
    // it stays usable while other static objects are destroyed at exit.
    static SkillInstallManager* manager = new SkillInstallManager(defaultLocations());
    return *manager;
}

SkillInstallManager::SkillInstallManager(Locations locations, QObject* parent)
    : QObject(parent), locations_(std::move(locations)) {
    refreshStatus();
}

void SkillInstallManager::setInstalled(bool value) {
    // The signal marks a change, so a refresh that finds the same state emits nothing.
    if (value == isInstalled_) return;
    isInstalled_ = value;
    emit isInstalledChanged(value);
}

void SkillInstallManager::refreshStatus() {
    std::error_code error;
    // With an error code exists() does not throw; a failed lookup counts as not installed, and so
    // does a link whose target is gone.
    setInstalled(std::filesystem::exists(installedMarker(), error));
}

std::optional<std::filesystem::path> SkillInstallManager::locateBundleFile(const QString& bundledName) const {
    const std::filesystem::path& resources = locations_.resources;
    if (resources.empty() || bundledName.isEmpty()) return std::nullopt;
    const std::string name = bundledName.toStdString();
    std::error_code error;
    // The expected places are tried in order, the last being the resources folder itself, and the
    // first regular file wins. Only when all miss does the slower walk below start.
    for (const char* folder : {"RunyardSkill/skills/ask-runyard", "RunyardSkill/skills/ask-runyard/reference",
                               "RunyardSkill/agents", "RunyardSkill", ""}) {
        std::filesystem::path candidate = resources / folder / name;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    if (!std::filesystem::is_directory(resources, error)) return std::nullopt;
    int seen = 0;
    auto walk = std::filesystem::recursive_directory_iterator(resources, std::filesystem::directory_options::skip_permission_denied, error);
    // increment(error) reports a failure through `error` instead of throwing, and the loop then
    // ends with no result.
    for (auto it = walk; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (++seen > walkEntryLimit) break;
        const std::string found = it->path().filename().string();
        if (QString::fromStdString(found).compare(bundledName, Qt::CaseInsensitive) == 0 &&
            it->is_regular_file(error))
            return it->path();
    }
    return std::nullopt;
}

bool SkillInstallManager::isBundleAvailable() const {
    return std::all_of(std::begin(bundleFiles), std::end(bundleFiles),
                       [this](const BundleFile& file) { return locateBundleFile(file.bundledName).has_value(); });
}

void SkillInstallManager::install() {
    std::vector<std::filesystem::path> sources;
    // Every source is found before anything is written, so an incomplete bundle leaves the
    // installed files untouched. A later failure stops at that file, with the earlier ones already
    // replaced.
    for (const auto& file : bundleFiles) {
        auto source = locateBundleFile(file.bundledName);
        if (!source) throw SkillInstallError(SkillInstallError::Kind::bundleNotFound);
        sources.push_back(*source);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string shown = std::string("~/.claude/") + bundleFiles[i].relativePath;
        const std::filesystem::path destination = claudeRoot() / bundleFiles[i].relativePath;
        std::error_code error;
        std::filesystem::create_directories(destination.parent_path(), error);
        if (error) fail("Could not create the folder of " + shown, error.message());
        std::string reason;
        auto bytes = readSmallFile(sources[i], reason);
        if (!bytes) fail(std::string("Could not read ") + bundleFiles[i].bundledName, reason);
        writeThroughRename(destination, *bytes, shown);
    }
    // Comes after all the writes, so a failed install keeps the legacy skill.
    removeLegacySkill();
    refreshStatus();
}

void SkillInstallManager::uninstall() {
    for (const auto& file : bundleFiles) {
        const std::filesystem::path path = claudeRoot() / file.relativePath;
        struct stat info {};
        // lstat() does not follow links, so a link is removed rather than its target. A missing
        // file or a folder in the file's place is passed over, which lets uninstall() be repeated.
        if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (::unlink(path.c_str()) != 0)
            fail(std::string("Could not remove ~/.claude/") + file.relativePath, std::strerror(errno));
    }
    // The skill's folders go only when nothing else is left in them.
    ::rmdir((skillDirectory() / "reference").c_str());
    ::rmdir(skillDirectory().c_str());
    removeLegacySkill();
    refreshStatus();
}

// True only for a real folder in which everything but subfolders is a regular file with one of the
// bundled names; an empty folder qualifies too. This answer permits the deletion in
// removeLegacySkill(), so every doubt, including a read error, gives false.
bool SkillInstallManager::hasLegacySkill() const {
    const std::filesystem::path legacy = legacySkillDirectory();
    struct stat info {};
    if (::lstat(legacy.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    std::error_code error;
    int seen = 0;
    auto walk = std::filesystem::recursive_directory_iterator(legacy, error);
    for (auto it = walk; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error || ++seen > walkEntryLimit) return false;
        auto status = it->symlink_status(error);
        if (error) return false;
        if (std::filesystem::is_directory(status)) continue;
        // One foreign item, say notes.txt or any symbolic link, is enough to keep the whole
        // folder.
        if (!std::filesystem::is_regular_file(status) || !isOurFileName(it->path().filename().string())) return false;
    }
    return !error;
}

void SkillInstallManager::removeLegacySkill() {
    if (!hasLegacySkill()) return;
    std::error_code error;
    std::vector<std::filesystem::path> folders{legacySkillDirectory()};
    std::vector<std::filesystem::path> files;
    // Paths are collected first and deleted afterwards, so the walk does not run over a tree that
    // is changing.
    for (auto it = std::filesystem::recursive_directory_iterator(legacySkillDirectory(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error))
            folders.push_back(it->path());
        else
            files.push_back(it->path());
    }
    for (const auto& file : files)
        ::unlink(file.c_str());
    // Deepest folders first; a folder that is not empty stays.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.string().size() > b.string().size(); });
    // A subfolder's path contains its parent's and is therefore longer, so ordering by length
    // empties children before their parents.
    for (const auto& folder : folders)
        ::rmdir(folder.c_str());
}

// Updates an installed skill when the bundled one is newer, or replaces a legacy one when none is
// installed; a user with neither gets nothing. True means that install() ran to its end.
bool SkillInstallManager::refreshInstalledSkill() {
    bool shouldInstall = false;
    if (isInstalled_) {
        auto bundled = locateBundleFile(QStringLiteral("SKILL.md"));
        std::optional<QString> appVersion = bundled ? readVersion(*bundled) : std::nullopt;
        // An installed file without a readable version counts as older, but a bundled one without
        // a version never triggers an install.
        shouldInstall = isNewerVersion(appVersion, readVersion(installedMarker()));
    } else {
        shouldInstall = hasLegacySkill();
    }
    if (!shouldInstall) return false;
    // A failed install is not passed on: the caller gets false, the same as when there was nothing
    // to do.
    try {
        install();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QString> SkillInstallManager::readVersion(const std::filesystem::path& file) {
    std::string reason;
    auto bytes = readSmallFile(file, reason);
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return std::nullopt;
    return versionFromText(text);
}

std::optional<QString> SkillInstallManager::versionFromText(const QString& text) {
    const auto lines = QStringView(text).split(u'\n');
    bool inFrontMatter = false;
    for (QStringView raw : lines) {
        QStringView line = trimSpaces(raw);
        // Text before the first `---` is skipped, and the second `---` ends the search, so a
        // version line in the body is not taken.
        if (!inFrontMatter) {
            inFrontMatter = line == u"---";
            continue;
        }
        if (line == u"---") return std::nullopt;
        if (line.startsWith(u"version:")) {
            // 8 is the length of `version:`, so `version: 1.4.0` gives `1.4.0`. Quotes around a
            // value would stay part of it.
            QString value = trimSpaces(line.mid(8)).toString();
            if (value.isEmpty()) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

bool SkillInstallManager::isNewerVersion(const std::optional<QString>& appVersion,
                                         const std::optional<QString>& installedVersion) {
    if (!appVersion) return false;
    if (!installedVersion) return true;
    const auto app = QStringView(*appVersion).split(u'.', Qt::SkipEmptyParts);
    const auto installed = QStringView(*installedVersion).split(u'.', Qt::SkipEmptyParts);
    // Parts compare as numbers from the left, so 1.10 is newer than 1.9. Missing parts count as 0,
    // which makes 1.2 and 1.2.0 equal and therefore not newer.
    for (qsizetype i = 0; i < std::max(app.size(), installed.size()); ++i) {
        int64_t a = i < app.size() ? versionPart(app[i]) : 0;
        int64_t b = i < installed.size() ? versionPart(installed[i]) : 0;
        if (a != b) return a > b;
    }
    return false;
}

} // namespace runyard
