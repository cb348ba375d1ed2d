// An Xvfb of the benchmarks' own, on the first free display (it picks it and names it through
// -displayfd), ended with the process.
#pragma once

#include <sys/types.h>

#include <string>

namespace zephalin::bench {

class Xvfb {
  public:
    // Started on first use; running() is false when no server could be had, and why() says why.
    static Xvfb& shared();

    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_name_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& display_name() const { return display_name_; }

  private:
    Xvfb();

    pid_t pid_ = -1;
    std::string display_name_;
    std::string why_;
};

}  // namespace zephalin::bench
