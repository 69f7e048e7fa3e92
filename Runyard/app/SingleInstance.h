#pragma once
// One running app per user. Decided in main() before anything else: the first launch holds an
// exclusive lock on a file in the app's runtime folder and listens on a local socket beside it; a
// later launch finds the lock taken, sends "reopen" on the socket, waits for the answer and ends.
// The folder is $XDG_RUNTIME_DIR/runyard-app (else /tmp/runyard-app-<uid>), 0700, refused when it
// is not ours or open to others.
#include <QObject>
#include <chrono>
#include <filesystem>
#include <optional>

namespace runyard {

namespace instance {

std::filesystem::path runtimeFolder();
std::filesystem::path lockPath(const std::filesystem::path& folder);
std::filesystem::path socketPath(const std::filesystem::path& folder);

// Creates the folder (0700) and checks it is ours and closed to others.
bool prepareFolder(const std::filesystem::path& folder);

struct Claim {
    enum class Outcome {
        primary,    // this launch is the app: keep `lockFd` open for the whole run
        handedOver, // the running app took the reopen request: exit 0
        unanswered, // another launch holds the lock but never answered: exit without a second app
        unguarded,  // the folder could not be used: run without the single-instance guard
    };
    Outcome outcome = Outcome::unguarded;
    int lockFd = -1;
    std::filesystem::path folder;
};

// The decision, waiting up to `timeout` for a starting first launch to listen.
Claim claimOrHandOver(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Sends "reopen" to the app listening in `folder`; true when it answered "ok".
bool sendReopen(const std::filesystem::path& folder, std::chrono::milliseconds timeout);

} // namespace instance

// The first launch's listener: every client that sends "reopen" gets "ok" and a reopen; anything
// else (garbage, a line over 64 bytes, silence for 2 s) is dropped.
class InstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit InstanceServer(std::filesystem::path folder, QObject* parent = nullptr);
    ~InstanceServer() override;
    // Removes a stale socket and listens; false when that failed (later launches then time out).
    bool listen();

  signals:
    void reopenRequested();

  private:
    void accept();

    std::filesystem::path folder_;
    int listenFd_ = -1;
};

} // namespace runyard
