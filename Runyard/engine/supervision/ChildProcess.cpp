#include "Runyard/engine/supervision/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/runtime/OutputWriter.h"

namespace runyard {

namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The signaller of children that were given none: one for as long as any of them lives.
std::shared_ptr<RunSignaller> sharedSignaller() {
    static std::weak_ptr<RunSignaller> shared;
    auto signaller = shared.lock();
    if (!signaller) {
        signaller = std::make_shared<RunSignaller>();
        shared = signaller;
    }
    return signaller;
}

// The lines of one decoded read.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    forEachOutputLine(text, [&](std::string_view piece) { lines.emplace_back(piece); });
    return lines;
}

} // namespace

std::shared_ptr<ChildProcess> ChildProcess::make(const std::string& command,
                                                 const std::string& workingDirectory,
                                                 const std::optional<ChildEnvironment>& environment) {
    std::shared_ptr<ChildProcess> child(new ChildProcess());
    auto invocation = ShellLauncher::shellInvocation(command, workingDirectory, environment);
    child->runToken_ = platform::newRunToken();
    platform::setRunToken(invocation.environment, child->runToken_);
    child->process_ = std::make_unique<ChildProcessSpawn>(std::move(invocation));
    return child;
}

ChildProcess::~ChildProcess() {
    outputHandler_ = nullptr;
    terminationHandler_ = nullptr;
    exitObserver_ = nullptr;
    if (process_) process_->setFinishedHandler(nullptr);
    if (process_ && process_->isRunning()) {
        // Only at teardown: nothing may outlive the engine, and what is killed is waited for.
        killGroupNow();
        process_->waitForFinished(5000);
    }
    stopReader();
}

std::optional<std::string> ChildProcess::launch() {
    // A shell that is not there is known at once, without waiting for the child to try it.
    const std::string& program = process_->program();
    if (::access(program.c_str(), X_OK) != 0) return std::string("execve: ") + std::strerror(errno);
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        const std::string description = std::string("pipe: ") + std::strerror(errno);
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
            closeIfOpen(*fd);
        return description;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    // The shell's controlling terminal; without one an interactive shell warns and misbehaves.
    terminal_ = platform::ControllingTerminal::open();

    process_->setFinishedHandler([this](int status, bool bySignal) { onFinished(status, bySignal); });
    const auto failure = process_->start(outPipe[1], errPipe[1], terminal_ ? terminal_->path() : std::string());
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    if (failure) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(errPipe[0]);
        closeIfOpen(wakeFd_);
        terminal_.reset();
        return failure;
    }
    const pid_t pid = process_->pid();
    started_ = true;
    inputOpen_ = true;
    pid_ = pid;
    // The child leads its own session and group (setsid before it runs anything).
    pgid_ = pid_;
    startTime_ = platform::processStartTime(pid_).value_or(0);
    // What the run writes to its terminal (/dev/tty) is read like its standard output.
    const int terminalFd = terminal_ ? terminal_->readerDescriptor() : -1;
    reader_ = std::thread([this, out = outPipe[0], err = errPipe[0], tty = terminalFd, wake = wakeFd_] {
        readLoop(out, err, tty, wake);
    });
    return std::nullopt;
}

bool ChildProcess::isRunning() const {
    return started_ && !exited_ && process_->isRunning();
}

// --- Reader thread ---

void ChildProcess::readLoop(int outFd, int errFd, int terminalFd, int wakeFd) {
    using Clock = PendingLines::Clock;
    // Standard output, standard error and the terminal, which counts as standard output.
    constexpr int sources = 3;
    auto isError = [](int i) { return i == 1; };
    Utf8StreamDecoder decoders[sources];
    // The beginning of a line whose end has not arrived yet, per stream.
    PendingLines pending[sources] = {
        PendingLines(std::chrono::milliseconds(partialLineWaitMilliseconds), maxPartialLineBytes),
        PendingLines(std::chrono::milliseconds(partialLineWaitMilliseconds), maxPartialLineBytes),
        PendingLines(std::chrono::milliseconds(partialLineWaitMilliseconds), maxPartialLineBytes)};
    int fds[sources] = {outFd, errFd, terminalFd};
    std::vector<char> buffer(64 * 1024);
    bool stopped = false;
    auto release = [&](int i, const std::string& text) {
        if (!text.empty() && !handOver(text, isError(i))) stopped = true;
    };
    // The pipes end with the run; the terminal ends (EIO) once nothing of the run has it open.
    while (!stopped && (fds[0] >= 0 || fds[1] >= 0 || fds[2] >= 0)) {
        int timeout = -1;
        for (const PendingLines& stream : pending) {
            if (!stream.deadline()) continue;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*stream.deadline() - Clock::now()).count();
            const int wait = int(std::max<long long>(left, 0));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        pollfd polls[sources + 1] = {
            {fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {fds[2], POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(polls, sources + 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polls[sources].revents) break; // told to stop
        for (int i = 0; i < sources && !stopped; ++i) {
            if (fds[i] >= 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(fds[i], buffer.data(), buffer.size());
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n > 0) {
                    release(i, pending[i].add(decoders[i].decode(std::string_view(buffer.data(), size_t(n)))));
                    // Handing over may have waited for the main thread; the wait for the rest of a line
                    // counts from now, when the reader can take it.
                    pending[i].readyAt(Clock::now());
                } else {
                    // End of the stream: everything left is handed over.
                    std::string rest = pending[i].add(decoders[i].finish());
                    rest += pending[i].takeAll();
                    closeIfOpen(fds[i]);
                    release(i, rest);
                }
            } else {
                release(i, pending[i].takeIfWaitedUntil(Clock::now()));
            }
        }
    }
    for (int& fd : fds)
        closeIfOpen(fd);
    std::lock_guard lock(mutex_);
    readerDone_ = true;
    if (!stopping_)
        QMetaObject::invokeMethod(
            process_.get(), [this] { readerFinished(); }, Qt::QueuedConnection);
}

bool ChildProcess::handOver(const std::string& text, bool isError) {
    Batch batch{linesOf(text), isError, text.size()};
    if (batch.lines.empty()) return true;
    if (captureWriter_) {
        const auto stream = isError ? OutputStreamKind::err : OutputStreamKind::out;
        const auto now = platform::now();
        for (const std::string& line : batch.lines)
            captureWriter_->append(line, stream, now);
    }
    return enqueue(std::move(batch));
}

bool ChildProcess::enqueue(Batch batch) {
    std::unique_lock lock(mutex_);
    // The child waits (its pipe fills) while the main thread is behind.
    space_.wait(lock, [this] { return stopping_ || queuedBytes_ < maxQueuedBytes; });
    if (stopping_) return false;
    queuedBytes_ += batch.bytes;
    queue_.push_back(std::move(batch));
    if (!drainScheduled_) {
        drainScheduled_ = true;
        QMetaObject::invokeMethod(
            process_.get(), [this] { drain(false); }, Qt::QueuedConnection);
    }
    return true;
}

void ChildProcess::stopReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    space_.notify_all();
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }
    if (reader_.joinable()) reader_.join();
    closeIfOpen(wakeFd_);
}

// --- Main thread ---

void ChildProcess::drain(bool everything) {
    auto keepAlive = shared_from_this();
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        Batch batch;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                drainScheduled_ = false;
                break;
            }
            if (!everything && slice.nsecsElapsed() >= sliceNanoseconds) {
                // Let timers and other events run; the rest follows on the next turn of the loop.
                QMetaObject::invokeMethod(
                    process_.get(), [this] { drain(false); }, Qt::QueuedConnection);
                return;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= batch.bytes;
        }
        space_.notify_one();
        if (outputHandler_) outputHandler_(batch.lines, batch.isError);
    }
}

void ChildProcess::onFinished(int exitCode, bool bySignal) {
    if (exited_) return;
    exited_ = true;
    inputOpen_ = false;
    if (frozenShell_) frozenShell_->stop();
    // A crash reports the number of the signal that ended the shell, as the platform does. A run that
    // we ended reports the signal we sent: its shell, frozen, was ended for it; or the exit code its
    // command chose then.
    status_ = exitCode;
    bySignal_ = bySignal;
    endedForSignal_ = endingSignal_ != 0 && bySignal && exitCode == SIGKILL;
    if (endedForSignal_) status_ = endingSignal_;
    reportCommandExitCode();
    if (endingSignal_ != 0) {
        // Ended on request: nothing of the run outlives its shell.
        signaller().signal(pid_, startTime_, SIGKILL, {});
    }
    terminal_.reset();
    bool done;
    {
        std::lock_guard lock(mutex_);
        done = readerDone_;
    }
    if (done) {
        exitScheduled_ = true;
        QMetaObject::invokeMethod(
            process_.get(), [this] { deliverExit(); }, Qt::QueuedConnection);
        return;
    }
    // The pipes normally end with the child; a background process that keeps them open gets a moment.
    drainGrace_ = std::make_unique<QTimer>();
    drainGrace_->setSingleShot(true);
    QObject::connect(drainGrace_.get(), &QTimer::timeout, process_.get(), [this] {
        if (exitScheduled_) return;
        exitScheduled_ = true;
        deliverExit();
    });
    drainGrace_->start(drainGraceMilliseconds);
}

void ChildProcess::readerFinished() {
    if (!exited_ || exitScheduled_) return;
    exitScheduled_ = true;
    deliverExit();
}

void ChildProcess::deliverExit() {
    if (exitDelivered_) return;
    // A look at the frozen shell that ended it is still to report how its command ended: the exit waits
    // for it (the look's answer delivers it).
    if (releasingShell_ && endedForSignal_) {
        exitAwaitsRelease_ = true;
        return;
    }
    auto keepAlive = shared_from_this();
    if (drainGrace_) drainGrace_->stop();
    // Everything read before the exit is handed over first; what a background process writes later is not.
    drain(true);
    stopReader();
    drain(true);
    exitDelivered_ = true;
    if (auto observer = std::move(exitObserver_)) {
        exitObserver_ = nullptr;
        observer();
    }
    if (auto handler = std::move(terminationHandler_)) {
        terminationHandler_ = nullptr;
        handler(status_, bySignal_);
    }
}

bool ChildProcess::signalGroup(int signal) {
    if (!started_ || startTime_ == 0) return false;
    if (exited_) return false;
    endingSignal_ = signal;
    std::weak_ptr<ChildProcess> weak = weak_from_this();
    signaller().signal(pid_, startTime_, signal, process_->program(), platform::FrozenLeader::endHere,
                       [weak, signal](platform::RunSignalResult result) {
                           if (auto self = weak.lock()) self->signalled(signal, result);
                       });
    return true;
}

void ChildProcess::signalled(int signal, const platform::RunSignalResult& result) {
    if (result.leaderLetGo) return shellLetGo();
    // The shell, frozen, is ended once its command has gone; looked at until then.
    if (!result.leaderFrozen || signal == SIGKILL || exited_ || frozenShell_) return;
    frozenShell_ = std::make_unique<QTimer>();
    frozenShell_->setInterval(20);
    QObject::connect(frozenShell_.get(), &QTimer::timeout, process_.get(), [this] { releaseFrozenShell(); });
    frozenShell_->start();
}

void ChildProcess::releaseFrozenShell() {
    if (exited_) {
        frozenShell_->stop();
        return;
    }
    // One look at a time: on a loaded machine a look may take longer than the interval.
    if (releasingShell_) return;
    releasingShell_ = true;
    std::weak_ptr<ChildProcess> weak = weak_from_this();
    signaller().releaseFrozenLeader(pid_, startTime_, endingSignal_, [weak](platform::LeaderRelease release,
                                                                           std::optional<int> commandStatus) {
        auto self = weak.lock();
        if (!self) return;
        self->releasingShell_ = false;
        // A command that chose its own exit code as it ended (a script's trap) ends the run with it. The
        // shell's end may have been seen already: its exit is delivered only after its output.
        if (release == platform::LeaderRelease::ended && commandStatus && *commandStatus < 128) {
            self->commandExitCode_ = commandStatus;
            self->reportCommandExitCode();
        }
        if (std::exchange(self->exitAwaitsRelease_, false)) self->deliverExit();
        if (release == platform::LeaderRelease::letGo) self->shellLetGo();
        // Let go by another program that signalled the run too (the tool's stop ladder, whose rung came
        // first): the shell ends its command line, and one that then reads its standard input (dash after
        // an interrupt) finds it at its end. Still looked at, in case it is frozen again.
        if (release == platform::LeaderRelease::running) self->closeInput();
    });
}

void ChildProcess::reportCommandExitCode() {
    if (!endedForSignal_ || !commandExitCode_ || exitDelivered_) return;
    status_ = *commandExitCode_;
    bySignal_ = false;
}

void ChildProcess::shellLetGo() {
    if (frozenShell_) frozenShell_->stop();
    // Let go to run its exit trap, the shell ends by itself; one that reads its standard input after an
    // interrupt (dash) finds it at its end.
    closeInput();
}

RunSignaller& ChildProcess::signaller() {
    if (!signaller_) signaller_ = sharedSignaller();
    return *signaller_;
}

void ChildProcess::closeInput() {
    if (!inputOpen_) return;
    inputOpen_ = false;
    process_->closeInput();
}

void ChildProcess::killGroupNow() {
    if (!isRunning() || startTime_ == 0) {
        if (isRunning()) process_->kill();
        return;
    }
    endingSignal_ = SIGKILL;
    const auto result =
        signaller().signalAndWait(pid_, startTime_, SIGKILL, process_->program());
    if (!result.sent) process_->kill();
}

} // namespace runyard
