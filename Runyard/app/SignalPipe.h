#pragma once
// Termination signals (SIGTERM, SIGHUP, SIGINT) turned into events on the main thread: the handler
// only writes the signal's number into a pipe, and a socket notifier reads it in the event loop.
#include <QObject>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace runyard {

class SignalPipe : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers; one pipe per process (a second one takes the signals over).
    explicit SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~SignalPipe() override;

  signals:
    void received(int signalNumber);

  private:
    void drain();

    std::vector<int> signals_;
    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace runyard
