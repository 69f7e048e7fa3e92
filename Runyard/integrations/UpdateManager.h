#pragma once
// The app's link to an update framework. The framework sits behind Updater; it reports from any thread
// whether a check can be made now, and the manager mirrors that on the main thread as
// canCheckForUpdates (false until the first report arrives). On Linux there is no update framework:
// the default backend never allows a check.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace runyard {

class Updater {
  public:
    virtual ~Updater() = default;
    // The framework's name, for the start-up failure line.
    virtual QString frameworkName() const = 0;
    // Installs the report handler: called with the current value at once and on every change, from
    // any thread. An empty handler stops the reports: once the call returns, the old handler is not
    // running and is never called again.
    virtual void setCanCheckHandler(std::function<void(bool)> handler) = 0;
    // Starts the updater; throws std::exception on failure.
    virtual void start() = 0;
    // A check the user asked for; the framework shows its own dialogs.
    virtual void checkForUpdates() = 0;
};

// No update framework: reports false once and never allows a check.
class NoUpdater final : public Updater {
  public:
    QString frameworkName() const override { return QStringLiteral("Updates"); }
    void setCanCheckHandler(std::function<void(bool)> handler) override;
    void start() override {}
    void checkForUpdates() override {}
};

class UpdateManager : public QObject {
    Q_OBJECT

  public:
    // The process-wide manager over the platform's updater.
    static UpdateManager& shared();
    explicit UpdateManager(std::unique_ptr<Updater> updater, QObject* parent = nullptr);
    ~UpdateManager() override;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    // Asks the updater for a check; does nothing while no check can be made.
    void checkForUpdates();
    Updater& updater() { return *updater_; }

  signals:
    void canCheckForUpdatesChanged(bool canCheck);

  private:
    void setCanCheckForUpdates(bool value);

    std::unique_ptr<Updater> updater_;
    bool canCheckForUpdates_ = false;
};

} // namespace runyard
