/*
 * Forks to run the callable, and polls the child every 5 ms for up to 20 seconds.
 */
#include "tests/support/child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zephalin::testing {

int exit_status_in_a_child(const std::function<int()>& what) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or flush twice.
    if (child == 0) ::_exit(what());
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zephalin::testing
