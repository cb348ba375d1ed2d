#include "platform/profile/parser.h"

#include <utility>

#include "platform/profile/encoding.h"

namespace zephalin::profile {

void Fingerprint::add(std::string_view bytes) {
    h_ = text::fnv1a(h_, bytes);
    size_ += bytes.size();
}

void Parser::add(std::string_view piece) {
    if (fingerprinted_) fingerprint_.add(piece);
    // Only the new piece can hold a line end, and the CR held back from the last one.
    const std::size_t from = pending_.empty() ? 0 : pending_.size() - 1;
    pending_ += piece;
    if (!decided_) {
        if (pending_.size() < 2) return;
        decided_ = true;
        utf16_ = pending_.starts_with("\xFF\xFE") || pending_.starts_with("\xFE\xFF");
    }
    if (utf16_) return;
    const std::size_t end = whole_lines(from);
    if (end == 0) return;
    builder_.add_lines(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
}

Table Parser::finish() {
    if (utf16_) {
        builder_.add_lines(decode(std::move(pending_)).text);
    } else {
        builder_.add_lines(pending_);
    }
    pending_ = std::string();
    return builder_.finish();
}

// The length of the pending text up to its last line end, searched for from `from` on; a CR
// at the very end may be the first half of a CRLF, so it does not count.
std::size_t Parser::whole_lines(std::size_t from) {
    const std::string_view text = std::string_view(pending_).substr(from);
    std::size_t end = text.find_last_of("\r\n");
    if (end != std::string_view::npos && end + 1 == text.size() && text[end] == '\r') {
        end = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    }
    examined_ += end == std::string_view::npos ? text.size() : text.size() - end;
    return end == std::string_view::npos ? 0 : from + end + 1;
}

}  // namespace zephalin::profile
