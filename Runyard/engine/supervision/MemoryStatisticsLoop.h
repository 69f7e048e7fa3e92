#pragma once
// The loop that measures, every 2 s, the resident memory of each active entry's process tree (the
// app's own children from their shell, the tool's runs from their command) and writes it into the
// entry. It reads the owner's list of entries and the process table, and changes nothing but each
// entry's memory figure. Main thread only.
#include <QObject>
#include <QTimer>

namespace runyard {

class ProcessManagerHost;

class MemoryStatisticsLoop : public QObject {
    Q_OBJECT

  public:
    explicit MemoryStatisticsLoop(ProcessManagerHost* host, QObject* parent = nullptr);

    // Starts the loop; false when it was started before.
    bool start();
    // One measurement of every active entry.
    void updateMemoryStats();

  private:
    ProcessManagerHost* host_;
    QTimer timer_;
    bool started_ = false;
};

} // namespace runyard
