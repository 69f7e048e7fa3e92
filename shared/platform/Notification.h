#pragma once
// A named notification delivered to every observer of the same user on the machine, once per post,
// with no payload. Each observer is a UNIX datagram socket "<name>.<pid>" in notificationDirectory().
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace runyard::platform {

inline constexpr const char* commandsChangedNotificationName = "com.zorvane.runyard.commands-changed";

// Sends one empty datagram to every "<name>.*" socket. Never blocks, ignores errors, and removes
// sockets that refuse the datagram (their process is gone).
void postNotification(std::string_view name);

class NotificationObserver {
  public:
    // Binds "<name>.<pid>" (a second observer of the same name in one process gets "<name>.<pid>-<n>"),
    // after removing the sockets of that name whose process is gone. isValid() is false when the
    // folder or socket could not be made.
    explicit NotificationObserver(std::string name);
    ~NotificationObserver(); // removes the socket
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    bool isValid() const { return fd_ >= 0; }
    // A non-blocking descriptor that becomes readable when a post arrives (for poll or QSocketNotifier).
    int fd() const { return fd_; }
    // Reads every waiting datagram; returns how many posts that was (each post is one event).
    int drain();
    // Waits up to `timeout` for at least one post, then drains; returns the number of posts read.
    int wait(std::chrono::milliseconds timeout);

  private:
    std::string name_;
    std::filesystem::path socketPath_;
    int fd_ = -1;
};

} // namespace runyard::platform
