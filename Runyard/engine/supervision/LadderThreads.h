#pragma once
// Stop ladders block their thread for up to about 21 s. Each one runs on a thread of its own, so
// ladders never wait for one another and never hold up the app's other background work (the
// registry watcher, registry and output-store writes).
#include <functional>

namespace runyard {

// Runs `work` on a thread that nothing else uses while it runs. The threads belong to the process and
// are not waited for when it exits.
void runOnLadderThread(std::function<void()> work);

} // namespace runyard
