/*
 * Carries signals from handler context into the event loop through a non-blocking pipe: onSignal()
 * writes one byte per signal, and drain() emits received() for each byte read. The handler finds
 * the pipe through a process-wide descriptor.
 */
#include "Runyard/app/SignalPipe.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace runyard {

namespace {

std::atomic<int> pipeWriteFd{-1};

extern "C" void onSignal(int number) {
    const int saved = errno;
    const int fd = pipeWriteFd.load();
    // Only async-signal-safe calls are allowed here. errno is restored afterwards because the
    // interrupted code may be about to read it.
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), signals_(signalNumbers) {
    int fds[2];
    // On failure no handler is installed, and readFd_ stays -1, which tells the destructor to do
    // nothing.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    pipeWriteFd.store(writeFd_);
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signals_)
        ::sigaction(number, &action, nullptr);
}

SignalPipe::~SignalPipe() {
    if (readFd_ < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : signals_)
        ::sigaction(number, &action, nullptr);
    // The handlers are reset before the pipe closes. The exchange clears the shared descriptor
    // only if it is still ours, not a newer pipe's.
    int expected = writeFd_;
    pipeWriteFd.compare_exchange_strong(expected, -1);
    ::close(readFd_);
    ::close(writeFd_);
}

void SignalPipe::drain() {
    unsigned char buffer[64];
    for (;;) {
        const ssize_t count = ::read(readFd_, buffer, sizeof buffer);
        // An empty pipe gives -1 here instead of blocking, which ends the loop.
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i)
            emit received(buffer[i]);
    }
}

} // namespace runyard
