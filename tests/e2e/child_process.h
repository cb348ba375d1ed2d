// A program the tests start: its own process group, its output in files, ended with the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace zephalin::e2e {

struct ExitStatus {
    bool exited = false;  // else killed by a signal
    int code = 0;         // exit code, or the signal's number
    static ExitStatus exited_with(int code) { return {true, code}; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct Environment {
    std::vector<std::string> set;    // NAME=value
    std::vector<std::string> unset;  // NAME
};

// A child process with stdout and stderr in files; killed with its process group at the end.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                 const std::filesystem::path& out, const std::filesystem::path& err,
                 int pass_as_fd3 = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    std::optional<ExitStatus> status() const { return status_; }
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds patience);
    void signal(int number);
    // SIGTERM, then SIGKILL to the whole group when it does not go in time.
    void stop();

  private:
    bool reap(int flags);
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};

}  // namespace zephalin::e2e
