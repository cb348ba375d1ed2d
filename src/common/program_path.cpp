/*
 * Joins directory, separator and file name in the object's own buffer, setting the length last so
 * that a path too long leaves view() empty.
 */
#include "common/program_path.h"

#include <algorithm>

namespace zephalin {

ProgramPath::ProgramPath(platform::Services& platform, std::string_view file_name) {
    const std::string_view directory = platform.program_directory();
    // The 1 is the separator; no terminating zero is stored, so exactly 4096 characters still fit.
    if (directory.size() + 1 + file_name.size() > buffer_.size()) return;
    char* out = std::copy(directory.begin(), directory.end(), buffer_.data());
    *out++ = platform.path_separator();
    out = std::copy(file_name.begin(), file_name.end(), out);
    length_ = static_cast<std::size_t>(out - buffer_.data());
}

}  // namespace zephalin
