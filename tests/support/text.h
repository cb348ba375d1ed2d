// Reading what a test's program wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zephalin::testing {

// The lines of a text, without their line ends (LF or CRLF); no empty line after the last end.
std::vector<std::string> lines_of(std::string_view text);

// The whole file as bytes; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

}  // namespace zephalin::testing
