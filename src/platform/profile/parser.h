// A file's bytes, as the file layer gives them in pieces, into a table: UTF-8 (or other byte)
// text in pieces of whole lines, so that the text is never held whole; UTF-16 whole, once
// decoded. Each byte is searched for a line end once, however long its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/profile/table.h"
#include "platform/text.h"

namespace zephalin::profile {

// What a racy file's bytes are compared by, so that its text need not be kept.
class Fingerprint {
  public:
    void add(std::string_view bytes);
    bool operator==(const Fingerprint&) const = default;

  private:
    std::uint64_t h_ = text::kFnvBasis;  // FNV-1a
    std::uint64_t size_ = 0;
};

class Parser {
  public:
    explicit Parser(bool fingerprinted) : fingerprinted_(fingerprinted) {}

    void add(std::string_view piece);
    Table finish();

    const Fingerprint& fingerprint() const { return fingerprint_; }
    // How many bytes the search for line ends has looked at so far.
    std::size_t examined() const { return examined_; }

  private:
    std::size_t whole_lines(std::size_t from);

    bool fingerprinted_;
    Fingerprint fingerprint_;
    bool decided_ = false;
    bool utf16_ = false;
    std::string pending_;  // no line end in it, but for a CR at its very end
    std::size_t examined_ = 0;
    TableBuilder builder_;
};

}  // namespace zephalin::profile
