// A fresh directory of a test's own, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace zephalin::testing {

class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "zephalin");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const noexcept { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // A device that reads and writes as /dev/null: one in this directory where one can be made
    // (as root, where a faulty write would otherwise replace the machine's own), else /dev/null.
    std::string null_device() const;
    // Left in place for diagnosis, as after a failed end-to-end test.
    void keep() noexcept { keep_ = true; }

  private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace zephalin::testing
