// Program directory + separator + bare file name, built without touching the heap, since the
// name table is read on every tick.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/services.h"

namespace zephalin {

class ProgramPath {
  public:
    ProgramPath(platform::Services& platform, std::string_view file_name);

    // Empty when the joined path would not fit, which no real file name reaches.
    std::string_view view() const noexcept { return {buffer_.data(), length_}; }

  private:
    std::array<char, 4096> buffer_;
    std::size_t length_ = 0;
};

}  // namespace zephalin
