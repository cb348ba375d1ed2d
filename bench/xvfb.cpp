/*
 * Runs one Xvfb child process for the benchmarks. The constructor forks it and reads the display
 * number it writes to a pipe, which leaves either a display name or a reason in why_. The object
 * is a function's static, so its destructor ends the server at normal exit.
 */
#include "bench/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace zephalin::bench {

namespace {

constexpr int kExecFailed = 127;
constexpr int kPatienceMs = 20'000;

}  // namespace

Xvfb& Xvfb::shared() {
    static Xvfb server;
    return server;
}

Xvfb::Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) {
        why_ = "no pipe for Xvfb's display number";
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,   "-screen",   "0",
                                     "1280x1024x24", "-dpi",       "96", "-nolisten", "tcp"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before the prctl call sends no death signal, so a changed parent id
        // is checked here.
        if (::getppid() != parent) ::_exit(kExecFailed);
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(kExecFailed);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        why_ = "cannot fork for Xvfb";
        return;
    }

    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // Ends at the newline, after 20 seconds without a byte, or at end of file, which a dead child
    // causes because the parent has closed its own write end. "99" and a newline give ":99".
    for (char c = 0; ::poll(&readable, 1, kPatienceMs) == 1 && ::read(fds[0], &c, 1) == 1;) {
        if (c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) {
        display_name_ = ":" + number;
        return;
    }
    int status = 0;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    why_ = WIFEXITED(status) && WEXITSTATUS(status) == kExecFailed
               ? "Xvfb is not installed (Debian package xvfb)"
               : "Xvfb did not start";
}

Xvfb::~Xvfb() {
    // After a failure pid_ is -1, and kill with -1 would signal every process it may.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace zephalin::bench
