/*
 * Reads and writes one value in the text of a profile file, working on bytes in memory and
 * touching no file. Both directions walk the lines with the same scanner and classifier and stop
 * at the header after the wanted section, so a write changes the entry that a read would find.
 * Writing returns the whole text: with a value swapped in place, a key line inserted or a section
 * appended, or as a plain copy when nothing is to change.
 */
#include "platform/profile/text.h"

#include "platform/profile/lines.h"

namespace zephalin::profile {

namespace {

// Quotes go before the cut, so they take no room: "abc" in quotes with size 4 still gives all
// three letters.
std::string value_result(std::string_view raw, std::int32_t size) {
    return std::string(cut_utf8(strip_quotes(raw), capacity(size)));
}

// Only the first line end counts, even in a file that mixes styles.
std::string_view detect_eol(std::string_view text) {
    const std::size_t p = text.find_first_of("\r\n");
    if (p == std::string_view::npos) return "\r\n";
    if (text[p] == '\n') return "\n";
    return p + 1 < text.size() && text[p + 1] == '\n' ? "\r\n" : "\r";
}

bool has_line_break_or_nul(std::string_view s) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string fallback_result(std::string_view fallback, std::int32_t size) {
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return std::string(cut_utf8(fallback, capacity(size)));
}

std::string read_value(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view fallback, std::int32_t size) {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty()) return fallback_result(fallback, size);
    LineScanner lines(text, skip_bom(text));
    Line line;
    bool inside = false;
    while (lines.next(line)) {
        const Parsed p = classify(text, line);
        if (p.kind == Kind::kHeader) {
            if (inside) break;  // only the first section of the name is searched
            inside = equal_ascii_folded(p.name, section);
        } else if (inside && p.kind == Kind::kEntry && equal_ascii_folded(p.name, key)) {
            return value_result(text.substr(p.value_begin, p.value_end - p.value_begin), size);
        }
    }
    return fallback_result(fallback, size);
}

// The emptiness check must come before key.front(), which needs a non-empty key.
bool can_write(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty()) return false;
    if (has_line_break_or_nul(section) || has_line_break_or_nul(key) ||
        has_line_break_or_nul(value)) {
        return false;
    }
    return key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '[';
}

std::string write_value(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (!can_write(section, key, value)) return std::string(text);
    // Trimmed before comparing, so that the same value with outer blanks counts as unchanged.
    section = trim(section);
    key = trim(key);
    value = trim(value);
    const std::string_view eol = detect_eol(text);
    const auto entry_line = [&] {
        std::string s;
        s.reserve(key.size() + 1 + value.size() + eol.size());
        s.append(key).append("=").append(value).append(eol);
        return s;
    };

    const std::size_t start = skip_bom(text);
    LineScanner lines(text, start);
    Line line;
    bool inside = false;
    bool found_section = false;
    Line last_entry;  // the header, then the last key line of the section
    while (lines.next(line)) {
        const Parsed p = classify(text, line);
        if (p.kind == Kind::kHeader) {
            if (inside) break;
            if (!found_section && equal_ascii_folded(p.name, section)) {
                inside = found_section = true;
                last_entry = line;
            }
        } else if (inside && p.kind == Kind::kEntry) {
            // The first match ends the search, so later duplicates of the key stay as they are.
            if (equal_ascii_folded(p.name, key)) {
                const std::string_view old =
                    text.substr(p.value_begin, p.value_end - p.value_begin);
                if (old == value) return std::string(text);
                std::string out;
                out.reserve(text.size() - old.size() + value.size());
                out.append(text.substr(0, p.value_begin)).append(value);
                out.append(text.substr(p.value_end));
                return out;
            }
            // Comments and blank lines do not move this mark, so a new key goes in front of those
            // that trail the section.
            last_entry = line;
        }
    }

    std::string out;
    // Room for the longest case: three line ends (closing the last line, header, entry) and the
    // characters "[", "]" and "=".
    out.reserve(text.size() + section.size() + key.size() + value.size() + 3 * eol.size() + 3);
    if (found_section) {
        out.append(text.substr(0, last_entry.end));
        // Without this, a key added after an unterminated last line "a=1" would become part of its
        // value.
        if (!last_entry.has_eol) out.append(eol);
        out.append(entry_line());
        out.append(text.substr(last_entry.end));
        return out;
    }
    out.append(text);
    // Comparing with start keeps a file that holds only a BOM from getting an empty first line.
    if (text.size() > start && text.back() != '\n' && text.back() != '\r') out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(entry_line());
    return out;
}

}  // namespace zephalin::profile
