#pragma once
// Turns every "com.zorvane.runyard.commands-changed" post (the tool changed the catalogue) into one
// commandsChangedExternally() signal on the main thread.
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string>

#include "shared/platform/Notification.h"

namespace runyard {

// The in-process name of the event, as other parts of the app refer to it.
inline constexpr const char* commandsChangedExternallyName = "RunyardCommandsChangedExternally";

class ExternalChangeBridge : public QObject {
    Q_OBJECT

  public:
    // The process-wide bridge for the commands-changed notification (main thread; never released).
    static ExternalChangeBridge& shared();
    // A bridge for any notification name (tests).
    explicit ExternalChangeBridge(std::string notificationName = platform::commandsChangedNotificationName,
                                  QObject* parent = nullptr);
    ~ExternalChangeBridge() override;

    // Registers the observer; later calls do nothing. False when the observer could not be made.
    bool startObserving();
    // Stops listening and removes the observer's socket (a clean quit leaves none behind).
    void stopObserving();

  signals:
    // One per post received, in order, always delivered through the main event loop.
    void commandsChangedExternally();

  private:
    void onReadable();

    std::string name_;
    std::unique_ptr<platform::NotificationObserver> observer_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace runyard
