// A file descriptor that closes itself, and a path as the system calls take it.
#pragma once

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace zephalin::durable {

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// A NUL-terminated copy of a path, on the stack when it is short.
class CPath {
  public:
    explicit CPath(std::string_view path) {
        if (path.size() < sizeof small_) {
            std::memcpy(small_, path.data(), path.size());
            small_[path.size()] = '\0';
            p_ = small_;
        } else {
            big_.assign(path);
            p_ = big_.c_str();
        }
    }
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;
    const char* c_str() const { return p_; }

  private:
    char small_[1024];
    std::string big_;
    const char* p_;
};

}  // namespace zephalin::durable
