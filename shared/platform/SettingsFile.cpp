#include "shared/platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace runyard::platform {

namespace fs = std::filesystem;

nlohmann::json readSettingsFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream buffer;
    buffer << in.rdbuf();
    nlohmann::json value = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return nlohmann::json::object();
    return value;
}

bool writeSettingsFile(const nlohmann::json& object, std::string* error, const fs::path& file) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::error_code ec;
    if (file.has_parent_path() && !createPrivateDirectories(file.parent_path(), ec)) {
        if (error) *error = "cannot create " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string temp = file.string() + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return fail("cannot create " + temp);
    fchmod(fd, 0600);
    size_t written = 0;
    while (written < text.size()) {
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
