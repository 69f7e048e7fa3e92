#pragma once
// The private folders the benchmarks work in, so that a run leaves nothing behind and reads nothing of
// the user's.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace runyard::bench {

// A new folder /tmp/runyard-<name>-XXXXXX, removed with all it holds when the object goes.
struct TempFolder {
    explicit TempFolder(const std::string& name) {
        std::string pattern = "/tmp/runyard-" + name + "-XXXXXX";
        root = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path root;
};

// The folders home, data, config, run, work and catalogue in a temporary folder, with HOME and the XDG
// folders pointing into it (the runtime folder only its owner's, as Qt wants it); SHELL is /bin/sh.
// Make it before the application object, which reads XDG_RUNTIME_DIR.
struct BenchTree : TempFolder {
    explicit BenchTree(const std::string& name) : TempFolder(name) {
        for (const char* sub : {"home", "data", "config", "run", "work", "catalogue"})
            std::filesystem::create_directories(root / sub);
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("SHELL", "/bin/sh", 1);
    }
};

} // namespace runyard::bench
