#pragma once
// Claims on stopping a registered run, shared by every `runyard stop` of this user: while one stop works
// through a run's signal ladder, a second stop of the same run waits for it instead of signalling the
// run as well, and then reports only what it stopped itself. A claim is a lock on one byte of the file
// "stop.lock" in the runtime directory (an open-file-description lock, so it goes when its holder
// ends, however it ends); the file stays empty, so claims work on a full disk too.
#include <filesystem>
#include <string>

namespace runyard::cli {

class StopClaims {
  public:
    enum class Outcome {
        claimed,          // nobody else was stopping the run
        claimedAfterWait, // another process was stopping it; it has finished with it now
        unavailable,      // the lock file could not be opened: stop without a claim
    };

    // Opens (creating, 0600) the lock file; a failure makes every claim `unavailable`.
    explicit StopClaims(const std::filesystem::path& lockFile);
    ~StopClaims();
    StopClaims(const StopClaims&) = delete;
    StopClaims& operator=(const StopClaims&) = delete;

    // Takes the claim on the run, waiting while another process holds it.
    Outcome claim(const std::string& instanceId);
    void release(const std::string& instanceId);

  private:
    int fd_ = -1;
};

} // namespace runyard::cli
