#pragma once
// A small tmpfs mounted for one test, to fill up and free again: a real full disk under the stores.
// Mounting needs root (or CAP_SYS_ADMIN); where it is not permitted the test skips.
#include <filesystem>
#include <string>

namespace runyard::test {

class SmallTmpfs {
  public:
    // Mounts a tmpfs of `bytes` on `directory` (created when missing). Check mounted() after.
    SmallTmpfs(const std::filesystem::path& directory, size_t bytes);
    ~SmallTmpfs(); // unmounts (lazily, so a process still holding a file cannot keep it busy)
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNotMounted() const { return error_; }

    // Takes every free byte with a filler file; true when the file system is then full.
    bool fill();
    // Removes the filler file.
    void release();

  private:
    std::filesystem::path directory_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace runyard::test

// Skips the test when the tmpfs could not be mounted.
#define RUNYARD_SKIP_UNLESS_MOUNTED(tmpfs)                                                                   \
    do {                                                                                                     \
        if (!(tmpfs).mounted()) GTEST_SKIP() << "no tmpfs for a full disk: " << (tmpfs).whyNotMounted();     \
    } while (0)
