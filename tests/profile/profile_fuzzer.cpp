// libFuzzer target for the profile engine's reader and writer.
//
// Input layout (missing bytes count as zero, a missing text as empty):
//   [0] section length   [1] key length   [2] value length   [3,4] buffer size (little end)
//   [5] number of program writes (0-8), then 4 bytes for each of them
//   section, key, value, and the rest: the file's text.
// A program write is one the program itself makes: byte 0 < 128 sets palette slot (byte 0 mod
// 32) to "x" when byte 1 is 0xFF, else to the number in bytes 1-3 less one, in decimal; byte 0
// >= 128 sets the colour name of "#rrggbb" (bytes 1-3; upper-case hex when bit 6 of byte 0 is
// set) to the value above made printable (no control bytes, no blanks or quotes at the ends).
//
// Checks, besides the sanitizers' own (no crash, no leak, no read past a buffer, no undefined
// behaviour): a read is the whole value cut to size - 1 bytes at a character boundary; the
// file-level engine (with its cache and index) reads what read_value reads and writes what
// write_value writes; a write reads back, changes nothing when repeated, and changes no other
// key; after the program writes every one of them reads back as written.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile/encoding.h"
#include "platform/profile/profile_engine.h"

namespace zephalin::profile {
namespace {

constexpr std::string_view kFallback = "未設定";
constexpr std::int32_t kWhole = 1 << 30;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "profile_fuzzer: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}
    std::uint8_t byte() {
        if (pos_ >= bytes_.size()) return 0;
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::string take(std::size_t n) {
        const std::string s(bytes_.substr(std::min(pos_, bytes_.size()), n));
        pos_ += s.size();
        return s;
    }
    std::string rest() { return take(bytes_.size()); }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    const std::string x = trimmed(a);
    const std::string y = trimmed(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (fold(x[i]) != fold(y[i])) return false;
    }
    return true;
}

// What a written value reads back as: without its outer blanks and one pair of outer quotes.
std::string read_back(std::string_view value) {
    std::string v = trimmed(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

// The kind of value the program writes for a colour name: printable, no line end, no blanks or
// quotes at either end.
std::string printable(std::string_view raw) {
    std::string v;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) v += c;
    }
    while (!v.empty() && (is_blank(v.front()) || v.front() == '"' || v.front() == '\'')) {
        v.erase(0, 1);
    }
    while (!v.empty() && (is_blank(v.back()) || v.back() == '"' || v.back() == '\'')) {
        v.pop_back();
    }
    return v.empty() ? "n" : v;
}

// Names a line of the text may stand for, as queries that hit what is there.
void collect_names(std::string_view text, std::vector<std::pair<std::string, std::string>>& out) {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < text.size() && sections.size() + keys.size() < 24) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string::npos) {
            sections.push_back(line.substr(1, close - 1));
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            keys.push_back(line.substr(0, eq));
        }
    }
    for (const std::string& s : sections) {
        for (const std::string& k : keys) out.emplace_back(s, k);
    }
}

// A file for the file-level engine, on a RAM disk where there is one (writes flush to disk),
// removed with its directory when the fuzzer exits.
class Scratch {
  public:
    Scratch() {
        std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                              "/zephalin-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) fail("mkdtemp");
        dir_ = pattern;
        file_ = dir_ + "/ColorPalette.ini";
    }
    ~Scratch() {
        unlink(file_.c_str());
        rmdir(dir_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& file() const { return file_; }

  private:
    std::string dir_;
    std::string file_;
};

const std::string& scratch_file() {
    static const Scratch scratch;
    return scratch.file();
}

void put(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    check(out.good(), "writing the scratch file");
}

std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

// Whether s is UTF-8, so that UTF-16 can hold it: no overlong form, nothing beyond U+10FFFF.
bool is_valid_utf8(std::string_view s) {
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || i + length > s.size()) return false;
        std::uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3Fu);
        }
        if (c < kLeast[length] || c > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// A file in UTF-16: every byte comes back through decoding and encoding, the engine reads the
// decoded text by the same rules, and a write keeps the file in UTF-16.
void run_utf16(const std::string& text, const std::string& section, const std::string& key,
               const std::string& value, std::int32_t buffer_size) {
    const Decoded decoded = decode(text);
    std::string again;
    check(encode(decoded, again) && again == text, "UTF-16 does not come back byte for byte",
          again);
    const std::string& path = scratch_file();
    put(path, text);
    Engine engine;
    check(engine.read(path, section, key, kFallback, buffer_size) ==
              read_value(decoded.text, section, key, kFallback, buffer_size),
          "the file engine reads UTF-16 otherwise than its text");
    const std::string written = printable(value);
    if (!can_write(section, key, written) || !is_valid_utf8(section) || !is_valid_utf8(key) ||
        !is_valid_utf8(written)) {
        return;
    }
    check(engine.write(path, section, key, written), "the file engine refused a UTF-16 write");
    Decoded expected = decoded;
    expected.text = write_value(decoded.text, section, key, written);
    check(decode(get(path)) == expected, "a UTF-16 write changed more than its value");
}

void run_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::size_t section_length = in.byte() % 64;
    const std::size_t key_length = in.byte() % 64;
    const std::size_t value_length = in.byte();
    const std::uint16_t raw_size = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
    const std::int32_t buffer_size = static_cast<std::int32_t>(raw_size % 1100) - 3;
    const int program_writes = in.byte() % 9;
    std::vector<std::uint8_t> descriptors;
    for (int i = 0; i < program_writes * 4; ++i) descriptors.push_back(in.byte());
    const std::string section = in.take(section_length);
    const std::string key = in.take(key_length);
    const std::string value = in.take(value_length);
    const std::string text = in.rest();
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        run_utf16(text, section, key, value, buffer_size);
        return;
    }

    // The read: the whole value, cut at a character boundary.
    const std::string whole = read_value(text, section, key, kFallback, kWhole);
    const std::string cut = read_value(text, section, key, kFallback, buffer_size);
    const std::size_t room = buffer_size < 1 ? 0 : static_cast<std::size_t>(buffer_size) - 1;
    check(cut.size() <= room, "a read longer than size - 1", cut);
    check(cut == cut_utf8(whole, room), "a read cut elsewhere than at the limit", cut);

    const std::string& path = scratch_file();
    put(path, text);
    Engine engine;
    check(engine.read(path, section, key, kFallback, buffer_size) == cut,
          "the file engine reads otherwise than read_value", cut);

    std::vector<std::pair<std::string, std::string>> names;
    collect_names(text, names);
    names.emplace_back(section, key);

    // The write: reads back, is stable, and leaves every other name as it was.
    if (can_write(section, key, value)) {
        const std::string after = write_value(text, section, key, value);
        check(read_value(after, section, key, kFallback, kWhole) == read_back(value),
              "a written value does not read back", after);
        check(write_value(after, section, key, value) == after, "writing it again changes bytes",
              after);
        for (const auto& [s, k] : names) {
            if (same_name(s, section) && same_name(k, key)) continue;
            check(read_value(after, s, k, kFallback, kWhole) ==
                      read_value(text, s, k, kFallback, kWhole),
                  "a write changed another key", k);
        }
        check(engine.write(path, section, key, value), "the file engine refused a write");
        check(get(path) == after, "the file engine wrote otherwise than write_value", after);
        check(engine.read(path, section, key, kFallback, kWhole) == read_back(value),
              "the file engine does not read back its write");
    } else {
        check(write_value(text, section, key, value) == text, "a refused write changed bytes");
        check(!engine.write(path, section, key, value), "the file engine took a refused write");
        check(get(path) == text, "a refused write changed the file");
    }

    // The program's own writes, on top of whatever the file held.
    std::string current = get(path);
    std::map<std::pair<std::string, std::string>, std::string> expected;
    for (int i = 0; i < program_writes; ++i) {
        const std::uint8_t* d = &descriptors[static_cast<std::size_t>(i) * 4];
        const std::uint32_t number =
            (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) | d[3];
        Write w;
        if (d[0] < 128) {
            w.section = "ColorPalette";
            w.key = "Palette" + std::to_string(d[0] % 32);
            w.value = d[1] == 0xFF ? "x" : std::to_string(static_cast<std::int64_t>(number) - 1);
        } else {
            char name[8];
            std::snprintf(name, sizeof name, (d[0] & 0x40) ? "#%06X" : "#%06x", number);
            w.section = "ColorName";
            w.key = name;
            w.value = printable(value);
        }
        check(can_write(w.section, w.key, w.value), "a program write is refused", w.value);
        current = write_value(current, w.section, w.key, w.value);
        check(engine.write(path, w.section, w.key, w.value), "the file engine refused a write");
        std::string folded = w.key;
        for (char& c : folded) c = fold(c);
        expected[{w.section, folded}] = w.value;
    }
    check(get(path) == current, "the file engine wrote otherwise than write_value", current);
    for (const auto& [name, v] : expected) {
        check(read_value(current, name.first, name.second, kFallback, 1024) == v,
              "a program value does not read back", v);
        check(engine.read(path, name.first, name.second, kFallback, 1024) == v,
              "the file engine does not read back a program value", v);
    }
}

}  // namespace
}  // namespace zephalin::profile

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zephalin::profile::run_one(data, size);
    return 0;
}
