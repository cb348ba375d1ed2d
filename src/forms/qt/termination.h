// SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE end the program the way closing its window does,
// so that the palette is written first. The handler only writes a byte into a socket pair; the
// event loop reads it and does the rest.
#pragma once

#include <signal.h>

#include <array>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zephalin::qt {

class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void()> on_signal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void drain();

    std::array<int, 2> sockets_{-1, -1};
    std::array<struct sigaction, 5> previous_{};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> on_signal_;
};

}  // namespace zephalin::qt
