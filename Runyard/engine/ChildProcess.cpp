/*
 * Runs one shell through QProcess and carries its output and exit to callbacks. Calls go make,
 * launch, then signals from the event loop: readChannel decodes and hands over output, onFinished
 * records the status, and a queued deliverExit runs the exit observer, flushes the decoders and
 * last calls the termination handler. The flags started_, exited_ and exitDelivered_ mark these
 * stages, and signalling depends on the group and start time that launch records.
 */
#include "Runyard/engine/ChildProcess.h"

#include <signal.h>
#include <unistd.h>

#include <QMetaObject>

#include "shared/platform/ProcessInfo.h"

namespace runyard {

std::shared_ptr<ChildProcess> ChildProcess::make(const std::string& command,
                                                 const std::string& workingDirectory,
                                                 const std::optional<ChildEnvironment>& environment) {
    std::shared_ptr<ChildProcess> child(new ChildProcess());
    child->process_ = std::make_unique<QProcess>();
    ShellLauncher::makeShellProcess(*child->process_, command, workingDirectory, environment);
    return child;
}

ChildProcess::~ChildProcess() {
    outputHandler_ = nullptr;
    terminationHandler_ = nullptr;
    exitObserver_ = nullptr;
    // The slots capture this, so they are cut off before the wait below can make QProcess emit
    // again.
    if (process_) process_->disconnect();
    if (process_ && process_->state() != QProcess::NotRunning) {
        // Only at teardown: nothing may outlive the engine, and QProcess waits for what it kills.
        killGroupNow();
        process_->waitForFinished(5000);
    }
}

std::optional<std::string> ChildProcess::launch() {
    QProcess* process = process_.get();
    // Connected before the start, so that output or an exit arriving early still reaches the
    // handlers.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [this] { readChannel(QProcess::StandardOutput); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [this] { readChannel(QProcess::StandardError); });
    QObject::connect(
        process, &QProcess::finished, process,
        [this](int exitCode, QProcess::ExitStatus exitStatus) { onFinished(exitCode, exitStatus); });
    process->start(QIODevice::ReadWrite);
    // Blocks the caller for up to 30 seconds. On failure started_ stays false, so isRunning and
    // signalGroup treat the child as never launched.
    if (!process->waitForStarted(30000)) {
        std::string description = process->errorString().toStdString();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        return description;
    }
    started_ = true;
    inputOpen_ = true;
    pid_ = static_cast<pid_t>(process->processId());
    const pid_t group = ::getpgid(pid_);
    // When the group cannot be read, the pid stands in for it, since a session leader's group has
    // its own pid as number.
    pgid_ = group < 0 ? pid_ : group;
    startTime_ = platform::processStartTime(pid_).value_or(0);
    return std::nullopt;
}

bool ChildProcess::isRunning() const {
    return started_ && !exited_ && process_->state() != QProcess::NotRunning;
}

void ChildProcess::readChannel(QProcess::ProcessChannel channel) {
    // readAll takes from the selected channel only, so it must be chosen on each call.
    process_->setReadChannel(channel);
    // Read even without a handler, so that detached output does not pile up in QProcess's buffer.
    const QByteArray bytes = process_->readAll();
    if (bytes.isEmpty() || !outputHandler_) return;
    const bool isError = channel == QProcess::StandardError;
    std::string text =
        (isError ? errDecoder_ : outDecoder_).decode(std::string_view(bytes.data(), bytes.size()));
    if (!text.empty()) outputHandler_(std::move(text), isError);
}

void ChildProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exited_) return;
    // Whatever is still in the pipes was read (and handed over) before this signal.
    exited_ = true;
    inputOpen_ = false;
    // A crash reports the number of the signal that ended the shell, as the platform does.
    status_ = exitCode;
    (void)exitStatus;
    // Run the exit outside QProcess's own signal, after the output already handed over.
    std::weak_ptr<ChildProcess> weak = weak_from_this();
    QMetaObject::invokeMethod(
        process_.get(),
        [weak] {
            if (auto self = weak.lock()) self->deliverExit();
        },
        Qt::QueuedConnection);
}

void ChildProcess::deliverExit() {
    if (exitDelivered_) return;
    exitDelivered_ = true;
    // A handler may drop the last outside reference to this child; this one keeps it alive until
    // the function returns.
    auto keepAlive = shared_from_this();
    // Each callback is moved out before it runs, so it is called once and its captures are
    // released afterwards.
    if (auto observer = std::move(exitObserver_)) {
        exitObserver_ = nullptr;
        observer();
    }
    if (outputHandler_) {
        std::string outRest = outDecoder_.finish(), errRest = errDecoder_.finish();
        if (!outRest.empty()) outputHandler_(std::move(outRest), false);
        // Checked again because the call before may have detached the output.
        if (outputHandler_ && !errRest.empty()) outputHandler_(std::move(errRest), true);
    }
    if (auto handler = std::move(terminationHandler_)) {
        terminationHandler_ = nullptr;
        handler(status_);
    }
}

bool ChildProcess::signalGroup(int signal) const {
    // A start time of 0 means it could not be read, so the group cannot be verified and no signal
    // is sent.
    if (!started_ || startTime_ == 0) return false;
    return platform::signalVerifiedGroup(pgid_, startTime_, signal);
}

void ChildProcess::closeInput() {
    if (!inputOpen_) return;
    inputOpen_ = false;
    process_->closeWriteChannel();
}

void ChildProcess::killGroupNow() {
    if (!isRunning()) return;
    // When the group cannot be signalled, only the shell itself is killed.
    if (!signalGroup(SIGKILL)) process_->kill();
}

} // namespace runyard
