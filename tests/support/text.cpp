/*
 * Splits a program's output into lines and reads whole files, in binary mode so that line ends
 * arrive unchanged.
 */
#include "tests/support/text.h"

#include <fstream>
#include <iterator>

namespace zephalin::testing {

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\n\nb\n" gives "a", "" and "b": an empty line in the middle counts, but after the last
    // end `start` equals the size and the loop stops.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zephalin::testing
