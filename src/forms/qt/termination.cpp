/*
 * Turns termination signals into a callback run from the event loop, free of the limits on what a
 * signal handler may call. The constructor builds the channel before it installs the handlers, and
 * the destructor puts the old handlers back before it closes the channel. The write end is one
 * global, so only one object may be active at a time.
 */
#include "forms/qt/termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace zephalin::qt {

namespace {

constexpr std::array<int, 5> kSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

// Only the handler reads it, so it lives outside any object.
volatile sig_atomic_t g_write_socket = -1;

void on_signal(int) {
    // The write may change errno under the code that was interrupted.
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_write_socket, &byte, 1);
    errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal_received)
    : on_signal_(std::move(on_signal_received)) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets_.data()) != 0)
        return;
    g_write_socket = sockets_[1];
    notifier_ = std::make_unique<QSocketNotifier>(sockets_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
    if (sockets_[0] < 0) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
    g_write_socket = -1;
    notifier_.reset();
    close(sockets_[0]);
    close(sockets_[1]);
}

void TerminationSignals::drain() {
    char bytes[16];
    // Signals that arrive close together can share one callback; the non-blocking socket ends the
    // loop once it is empty.
    while (read(sockets_[0], bytes, sizeof bytes) > 0) {
    }
    on_signal_();
}

}  // namespace zephalin::qt
