/*
 * Cuts text into lines and sorts each line into a kind, without copying: results are offsets or
 * views into the caller's text, which must stay alive and unchanged. LineScanner::next yields line
 * bounds in order, and classify takes one such Line with the same text to find its name and value.
 */
#include "platform/profile/lines.h"

#include <algorithm>
#include <cstring>

namespace zephalin::profile {

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The size check keeps a lone quote from counting as its own pair. Only one layer goes: ""a""
// becomes "a" with its quotes.
std::string_view strip_quotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool LineScanner::next(Line& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t eol = std::min(find(cr_, '\r'), find(lf_, '\n'));
    line.begin = pos_;
    const void* nul = std::memchr(text_.data() + pos_, '\0', eol - pos_);
    line.content_end =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data()) : eol;
    if (eol == text_.size()) {
        line.end = eol;
        line.has_eol = false;
    } else {
        line.has_eol = true;
        line.end = eol + 1;
        // For "a=1\r\nb" eol is 3 and end 5, so CRLF does not yield an extra blank line.
        if (text_[eol] == '\r' && eol + 1 < text_.size() && text_[eol + 1] == '\n') ++line.end;
    }
    pos_ = line.end;
    return true;
}

std::size_t LineScanner::find(std::size_t& cached, char c) {
    // A character not found is cached as text_.size(), which pos_ never passes, so it is not
    // searched for again.
    if (cached == kUnsearched || cached < pos_) {
        const void* p = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
        cached =
            p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data()) : text_.size();
    }
    return cached;
}

Parsed classify(std::string_view text, const Line& line) {
    Parsed out;
    std::size_t b = line.begin;
    std::size_t e = line.content_end;
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    if (b == e) return out;
    const std::string_view content = text.substr(b, e - b);
    if (content.front() == ';') {
        out.kind = Kind::kComment;
        return out;
    }
    if (content.front() == '[') {
        // The last ']' closes the name: "[a]b] x" names "a]b", and what follows is ignored. "[]"
        // is still a header, with an empty name.
        const std::size_t close = content.rfind(']');
        if (close != std::string_view::npos) {
            out.kind = Kind::kHeader;
            out.name = trim(content.substr(1, close - 1));
            return out;
        }
        // No ']': Wine reads it as an ordinary line.
    }
    const std::size_t eq = content.find('=');
    out.kind = Kind::kOther;
    if (eq == std::string_view::npos) return out;
    out.name = trim(content.substr(0, eq));
    if (out.name.empty()) return out;
    out.kind = Kind::kEntry;
    // eq counts from the trimmed content, so b brings it back to an offset in text. Quotes stay in
    // the value; an empty value has value_begin equal to value_end.
    std::size_t vb = b + eq + 1;
    while (vb < e && is_blank(text[vb])) ++vb;
    out.value_begin = vb;
    out.value_end = e;
    return out;
}

}  // namespace zephalin::profile
