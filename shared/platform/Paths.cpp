/*
 * Derives Runyard's folders from the environment, with the password database and fixed paths as
 * fallbacks, and holds the file helpers used with them. A variable set to an empty string counts
 * as unset. The folder functions only compute a path, afresh at each call; creating one is left to
 * createPrivateDirectories.
 */
#include "shared/platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace runyard::platform {

namespace fs = std::filesystem;

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string passwordHome(const passwd* entry) {
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string homeOfUser(const std::string& user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // An unknown user is not an error to getpwnam_r: it returns 0 with a null result, which
    // passwordHome turns into an empty string.
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0) return "";
    return passwordHome(result);
}

std::string homeOfCurrentUser() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0) return "";
    // The home string lies in buffer, so it is copied out before the buffer goes.
    return passwordHome(result);
}

} // namespace

fs::path homeDirectory() {
    if (const char* home = nonEmptyEnv("HOME")) return home;
    std::string fromPasswd = homeOfCurrentUser();
    return fromPasswd.empty() ? fs::path("/") : fs::path(fromPasswd);
}

fs::path applicationSupportDirectory() {
    if (const char* data = nonEmptyEnv("XDG_DATA_HOME")) return data;
    return homeDirectory() / ".local" / "share";
}

fs::path runyardSupportDirectory() {
    return applicationSupportDirectory() / "Runyard";
}

fs::path configDirectory() {
    if (const char* config = nonEmptyEnv("XDG_CONFIG_HOME")) return config;
    return homeDirectory() / ".config";
}

fs::path settingsFilePath() {
    return configDirectory() / "com.zorvane.Runyard.json";
}

fs::path notificationDirectory() {
    if (const char* runtime = nonEmptyEnv("XDG_RUNTIME_DIR")) return fs::path(runtime) / "runyard-notify";
    // /tmp is common to all users; the uid in the name keeps their folders apart.
    return fs::path("/tmp") / ("runyard-notify-" + std::to_string(getuid()));
}

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    size_t slash = path.find('/');
    // "~ann/x" has its slash at 4, so the user is the 3 characters "ann" and the rest is "/x". A
    // lone "~" leaves both empty and means the own home.
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    std::string home = user.empty() ? homeDirectory().string() : homeOfUser(user);
    if (home.empty()) return path; // unknown user: leave the text as it is
    // "/home/ann/" with "/x" becomes "/home/ann/x". The length test keeps a home of "/" from
    // becoming empty.
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + rest;
}

bool createPrivateDirectories(const fs::path& path, std::error_code& error) {
    error.clear();
    if (path.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    fs::path current;
    for (const auto& part : path) {
        current /= part;
        // The root needs no creating, and a trailing slash yields an empty last part.
        if (part.empty() || part == "/") continue;
        struct stat info {};
        // stat follows links, so a link to a folder passes as one. Existing folders keep their
        // mode.
        if (stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = std::make_error_code(std::errc::not_a_directory);
                return false;
            }
            continue;
        }
        // Another process may create the folder between the stat and this call, so EEXIST is no
        // failure.
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    return true;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Gives false when a path is missing. The names are compared then, with links resolved in
    // whatever leading part exists.
    if (fs::equivalent(a, b, error)) return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return false;
    const fs::path second = fs::weakly_canonical(b, error);
    return !error && first == second;
}

void makeFilePrivate(const fs::path& path) {
    (void)chmod(path.c_str(), 0600);
}

} // namespace runyard::platform
