/*
 * Loads the settings JSON, moves a damaged copy out of the way and replaces the file as a whole.
 * Reading reports missing, blank and unreadable content differently, so a caller can tell when
 * writing would destroy something and move that file aside first. The write goes through a
 * temporary file and a rename, and the write check probes the conditions for this without touching
 * the disk. The functions share no state; failures come back as return values and optional error
 * text.
 */
#include "shared/platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace runyard::platform {

namespace fs = std::filesystem;

nlohmann::json readSettingsFile(const fs::path& file) {
    return readSettingsFileContents(file).values;
}

SettingsFileContents readSettingsFileContents(const fs::path& file) {
    SettingsFileContents contents;
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symlink counts as present and
    // ends up unreadable when the open fails.
    auto status = fs::symlink_status(file, ec);
    if (!fs::exists(status)) return contents;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        contents.unreadable = true;
        return contents;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return contents; // empty: nothing to keep
    // With exceptions off, bad JSON yields a discarded value, which is not an object; the test
    // below therefore catches both broken text and valid JSON such as [1, 2].
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        contents.unreadable = true;
        return contents;
    }
    contents.values = std::move(value);
    return contents;
}

std::optional<fs::path> setAsideSettingsFile(const fs::path& file, std::chrono::system_clock::time_point now,
                                             std::string* error) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file.string() + ".unreadable-" + stamp;
    // The first try uses the bare stamped name, the second adds "-2", and the last one "-999".
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const fs::path target = attempt == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
        // link + unlink never replaces an existing file, unlike rename.
        if (::link(file.c_str(), target.c_str()) == 0) {
            // ENOENT means the old name is already gone while the new link still holds the
            // content, so the move counts as done. On another error the new link is removed again,
            // leaving the file under its old name only.
            if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
                if (error) *error = "cannot remove " + file.string() + ": " + std::strerror(errno);
                ::unlink(target.c_str());
                return std::nullopt;
            }
            return target;
        }
        if (errno == EEXIST) continue;
        // No hard links here (some file systems): a rename after a check.
        if (errno == EPERM || errno == EXDEV || errno == EMLINK) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(target, ec))) continue;
            if (::rename(file.c_str(), target.c_str()) == 0) return target;
        }
        if (error) *error = "cannot move " + file.string() + " aside: " + std::strerror(errno);
        return std::nullopt;
    }
    if (error) *error = "cannot move " + file.string() + " aside: too many earlier copies";
    return std::nullopt;
}

std::optional<std::string> settingsFileWriteProblem(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return "cannot replace " + file.string() + ": " +
               std::strerror(fs::is_directory(status) ? EISDIR : EINVAL);
    // The nearest folder that exists must take a new entry: the write creates what is missing below it.
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // Climbs to the nearest existing folder: for /a/b/c/file with only /a present, it stops at /a.
    // The root is its own parent, which ends the loop there.
    while (folder.has_parent_path() && folder != folder.parent_path() && !fs::exists(folder, ec))
        folder = folder.parent_path();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot create files in " + folder.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

bool writeSettingsFile(const nlohmann::json& object, std::string* error, const fs::path& file) {
    // Reads errno when called, so cleanup that may change errno has to save and restore it first.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::error_code ec;
    if (file.has_parent_path() && !createPrivateDirectories(file.parent_path(), ec)) {
        if (error) *error = "cannot create " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    // Invalid UTF-8 in a string is written as the replacement character instead of making dump
    // throw.
    std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Being in the same folder keeps the later rename within one file system; mkstemp fills in the
    // X's in place.
    std::string temp = file.string() + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return fail("cannot create " + temp);
    fchmod(fd, 0600);
    size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text, so the loop continues from the count reached.
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            close(fd);
            unlink(temp.c_str());
            errno = saved;
            return fail("cannot write " + temp);
        }
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the settings name on
    // incomplete content.
    if (fsync(fd) != 0 || close(fd) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return fail("cannot flush " + temp);
    }
    if (rename(temp.c_str(), file.c_str()) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return fail("cannot replace " + file.string());
    }
    return true;
}

} // namespace runyard::platform
