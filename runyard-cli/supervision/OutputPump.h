#pragma once
// The reader of one of a child's output pipes: echoes each chunk to the terminal as it comes and
// stores it, line by line, in the run's captured output.
#include <atomic>
#include <memory>

#include "shared/runtime/OutputWriter.h"

namespace runyard::cli {

struct PumpTarget {
    int echoFd = -1;                      // the tool's standard output or error; -1: no echo
    std::shared_ptr<OutputWriter> writer; // null: nothing is split or stored
    OutputStreamKind stream = OutputStreamKind::out;
};

// Reads `fd` until end of file or a read error, then stores a last unterminated line and closes `fd`.
// When `abandon` becomes true, it reads only what is already waiting in the pipe and stops (the child
// has ended but something outside its group still holds the pipe open). Echo write errors stop the
// echo, never the capture.
void pumpOutput(int fd, const PumpTarget& target, const std::atomic<bool>& abandon);

} // namespace runyard::cli
