/*
 * Starts a program in a process group of its own, with its output going to two files, and follows
 * it until it is reaped. The constructor forks and execs, and reap() alone collects the result and
 * stores it in status_. While status_ is empty the process number still belongs to the child, so
 * signals are sent only in that state.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string_view>

#include "tests/e2e/polling.h"

extern char** environ;

namespace zephalin::e2e {

namespace fs = std::filesystem;

namespace {

// Entries are matched by the name before "=": with A=1 and B=2 inherited, setting A=3 and
// unsetting B leaves just A=3. A name both set and unset ends up set.
std::vector<std::string> environment_with(const Environment& changes) {
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view name = name_of(*entry);
        bool replaced = std::ranges::any_of(
            changes.set, [&](const std::string& s) { return name_of(s) == name; });
        bool removed = std::ranges::find(changes.unset, name) != changes.unset.end();
        if (!replaced && !removed) result.emplace_back(*entry);
    }
    result.insert(result.end(), changes.set.begin(), changes.set.end());
    return result;
}

// The pointers lead into the given strings, which must outlive the result unchanged; exec needs
// the closing null.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.exited) return out << "exit status " << status.code;
    return out << "killed by signal " << status.code << " (" << strsignal(status.code) << ")";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                           const fs::path& out, const fs::path& err, int pass_as_fd3) {
    // Everything the child needs is made before fork: it only calls async-signal-safe functions.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment_with(environment);
    std::vector<char*> c_args = c_strings(args);
    std::vector<char*> c_env = c_strings(env);
    std::string out_path = out.string();
    std::string err_path = err.string();

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) fail(std::string("fork: ") + strerror(errno));
    if (pid_ == 0) {
        setpgid(0, 0);
        // Ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent number reveals that.
        if (getppid() != parent) _exit(125);
        int in_fd = open("/dev/null", O_RDONLY);
        int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Comes after 0 to 2 are in place, since a file opened above may itself hold number 3.
        // When the descriptor is already 3, dup2 leaves its close-on-exec flag alone, so fcntl
        // clears it.
        if (pass_as_fd3 >= 0) {
            dup2(pass_as_fd3, 3);
            fcntl(3, F_SETFD, 0);
        }
        close_range(pass_as_fd3 >= 0 ? 4 : 3, ~0U, 0);
        // execvpe searches the PATH of this process, which is the test's own.
        execvpe(c_args[0], c_args.data(), c_env.data());
        const char message[] = "exec failed\n";
        [[maybe_unused]] auto written = write(2, message, sizeof message - 1);
        // _exit skips the exit handlers and stdio buffers copied from the test.
        _exit(127);
    }
    // The child makes its own group, but a signal sent before it has must still reach it.
    setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
    // Only while the leader is unreaped is its number surely still this group's.
    if (!status_) {
        // The negative number addresses the whole group, so the child's own children end too.
        kill(-pid_, SIGKILL);
        reap(0);
    }
}

// With flags 0 this blocks until the child ends; with WNOHANG waitpid gives 0 for a live child,
// and the answer is false.
bool ChildProcess::reap(int flags) {
    if (status_) return true;
    int raw = 0;
    pid_t got;
    do {
        got = waitpid(pid_, &raw, flags);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return false;
    status_ =
        WIFEXITED(raw) ? ExitStatus{true, WEXITSTATUS(raw)} : ExitStatus{false, WTERMSIG(raw)};
    return true;
}

bool ChildProcess::running() {
    return !reap(WNOHANG);
}

// Polling running() fills status_, so the result is empty if the child outlasts the patience.
std::optional<ExitStatus> ChildProcess::wait_for_exit(std::chrono::milliseconds patience) {
    eventually([&] { return !running(); }, patience);
    return status_;
}

void ChildProcess::signal(int number) {
    if (!status_) kill(pid_, number);
}

// SIGTERM goes to the leader alone; after five seconds SIGKILL goes to the group.
void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (wait_for_exit(std::chrono::seconds(5))) return;
    kill(-pid_, SIGKILL);
    reap(0);
}

}  // namespace zephalin::e2e
