// Tells whether a file may have changed without asking the file system each time: the system
// reports changes of the file and of its directory to a thread that only counts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zephalin::platform {

class FileWatch {
  public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The same number while the file is known to be unchanged. The first path asked about is
    // the one watched; for any other, and wherever the system cannot watch, a new number on
    // every call, so that a reader always looks again.
    std::uint64_t version(std::string_view path);

    struct State;

  private:
    // Sets watching_ when the system watches path_ from now on.
    void start();

    std::string path_;
    bool started_ = false;
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> watching_{false};
    std::unique_ptr<State> state_;
};

}  // namespace zephalin::platform
