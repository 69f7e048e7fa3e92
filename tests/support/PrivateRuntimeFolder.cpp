// Linked into every suite: a suite started without XDG_RUNTIME_DIR (straight from a shell that has
// none) gets a private one for the whole process, removed at its end. Without it, the change
// notifications of tests outside a TempEnvironment would go through the one folder every process of
// the user shares (/tmp/runyard-notify-<uid>), and a run of another checkout could see them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct PrivateRuntimeFolder {
    PrivateRuntimeFolder() {
        const char* set = std::getenv("XDG_RUNTIME_DIR");
        if (set && *set) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "runyard-suite-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        owner = getpid();
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~PrivateRuntimeFolder() {
        if (folder.empty() || getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    pid_t owner = 0;
};

const PrivateRuntimeFolder privateRuntimeFolder;

} // namespace
