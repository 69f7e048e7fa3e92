#pragma once
// While a run's output cannot be saved, the warning that says so stays in the entry's output: once the
// lines after it have pushed it out of the buffer (a flood keeps coming while the disk is full), it is
// written again at the end, so whoever looks at the run sees that lines are being lost. The entry also
// holds it as its outputNotSaved() for as long as it lasts, which the detail pane keeps in view. It
// lives as a child of the entry and touches nothing but that entry: it reads its append count and
// buffer size and appends the warning to its output. Main thread only.
#include <QObject>
#include <string>

namespace runyard {

class RunningProcess;

class LostOutputWarning : public QObject {
    Q_OBJECT

  public:
    // Appends `line` as an error line and keeps it in view until clear(). Main thread.
    static void show(RunningProcess& entry, const std::string& line);
    // Output is saved again: the line is left where it is and no longer written again, and the entry
    // holds no warning.
    static void clear(RunningProcess& entry);

  private:
    LostOutputWarning(RunningProcess& entry, std::string line);
    void keepInView();

    RunningProcess& entry_;
    std::string line_;
    int64_t shownAt_ = 0; // the entry's append count just after the line was appended
    bool appending_ = false;
};

} // namespace runyard
