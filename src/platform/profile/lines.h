// How a profile file's bytes fall into lines and what each line is; shared by the text
// operations and the index.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace zephalin::profile {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s);
using text::equal_ascii_folded;
// One pair of matching outer quotes (' or ") removed.
std::string_view strip_quotes(std::string_view v);

inline std::size_t skip_bom(std::string_view text) {
    return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

// One line of a file: [begin, content_end) is what counts (it stops at a NUL), [begin, end)
// includes the line end, which is missing only on a last line.
struct Line {
    std::size_t begin = 0;
    std::size_t content_end = 0;
    std::size_t end = 0;
    bool has_eol = false;
};

// Splits at CRLF, LF and CR in one linear pass, even over a huge file or line.
class LineScanner {
  public:
    LineScanner(std::string_view text, std::size_t start) : text_(text), pos_(start) {}

    bool next(Line& line);

  private:
    // A plain sentinel rather than std::optional: GCC 12 at -O3 misreads the optional as
    // uninitialised (-Wmaybe-uninitialized), which fails a Release build.
    static constexpr std::size_t kUnsearched = std::string_view::npos;

    // The next position of c at or after pos_, remembered so that each byte is searched once.
    std::size_t find(std::size_t& cached, char c);

    std::string_view text_;
    std::size_t pos_;
    std::size_t cr_ = kUnsearched;
    std::size_t lf_ = kUnsearched;
};

enum class Kind { kBlank, kComment, kHeader, kEntry, kOther };

struct Parsed {
    Kind kind = Kind::kBlank;
    std::string_view name;        // the section of a header, the key of an entry (both trimmed)
    std::size_t value_begin = 0;  // the raw value of an entry, trimmed: offsets into the text
    std::size_t value_end = 0;
};

Parsed classify(std::string_view text, const Line& line);

}  // namespace zephalin::profile
