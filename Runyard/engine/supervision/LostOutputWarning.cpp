#include "Runyard/engine/supervision/LostOutputWarning.h"

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

LostOutputWarning::LostOutputWarning(RunningProcess& entry, std::string line)
    : QObject(&entry), entry_(entry), line_(std::move(line)) {
    connect(&entry, &RunningProcess::outputAppendCountChanged, this, [this] { keepInView(); });
}

void LostOutputWarning::show(RunningProcess& entry, const std::string& line) {
    clear(entry);
    entry.setOutputNotSaved(line);
    auto* warning = new LostOutputWarning(entry, line);
    warning->appending_ = true;
    entry.appendErrorLine(line);
    warning->appending_ = false;
    warning->shownAt_ = entry.outputAppendCount();
}

void LostOutputWarning::clear(RunningProcess& entry) {
    entry.setOutputNotSaved({});
    for (auto* warning : entry.findChildren<LostOutputWarning*>(Qt::FindDirectChildrenOnly))
        delete warning;
}

void LostOutputWarning::keepInView() {
    if (appending_) return;
    // The buffer holds its last size() lines; the line is among them while fewer were appended since.
    // A cleared buffer starts counting again from 0, which also takes the line away.
    const int64_t since = entry_.outputAppendCount() - shownAt_;
    if (since >= 0 && since < entry_.outputBuffer().count()) return;
    appending_ = true;
    entry_.appendErrorLine(line_);
    appending_ = false;
    shownAt_ = entry_.outputAppendCount();
}

} // namespace runyard
