// The profile engine against the real Windows profile services, run under Wine.
//
// Every file of the corpus is read with many (section, key, size) queries, then written the way
// the program writes, and read again. One script holds it all and Wine starts once: the probe
// (wine_profile_probe.cpp) runs the script through GetPrivateProfileStringA and
// WritePrivateProfileStringA on one copy of the corpus, the engine runs it on another, and every
// read must give the same bytes.
//
// Code page: Wine runs with the ANSI code page 1252, where every byte is one character and
// converts to Unicode and back unchanged, so that the UTF-8 bytes of Japanese text and of the
// fallback "未設定" pass through the A services as they are. What 1252 cannot show is how
// Windows cuts a multi-byte character (one 1252 character is one byte), so only reads whose
// result is not cut inside a UTF-8 sequence are compared; the cut itself is the engine's own
// rule (never inside a character, as Windows never cuts inside a double-byte character of its
// code page) and is covered by the unit tests. For the same reason no Japanese text is written
// to a file with a UTF-8 BOM: Wine decodes such a file as UTF-8 and would hand the text back
// converted to 1252.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile/encoding.h"
#include "platform/profile/profile_engine.h"

extern char** environ;

namespace zephalin::profile {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFallback = "未設定";
constexpr std::int32_t kSize = 1024;  // what the program passes

// ---------------------------------------------------------------------------------------------
// Bytes

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t j = 1; j < n; ++j) {
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Shows bytes so that line ends, control bytes and broken UTF-8 can be told apart.
std::string visible(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    const bool text = valid_utf8(s);
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !text)) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    if (out.size() > 160) out = out.substr(0, 160) + "...(" + std::to_string(s.size()) + " bytes)";
    return "\"" + out + "\"";
}

std::string percent_encode(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string hex_decode(std::string_view hex) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return out;
}

std::string load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void store(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

std::string swap_case(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Lines at CR, LF or CRLF, each up to its first NUL.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        line = line.substr(0, line.find('\0'));
        lines.push_back(line);
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
    return lines;
}

void add_unique(std::vector<std::string>& list, std::string s) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(std::move(s));
}

// Every name a line of the text could stand for, so that queries hit what is there (and what
// is almost there: the other readings of odd lines).
void collect_names(std::string_view text, std::vector<std::string>& sections,
                   std::vector<std::string>& keys) {
    for (std::string line : lines_of(text)) {
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        line = trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            const std::size_t last = line.rfind(']');
            const std::size_t first = line.find(']');
            if (last != std::string::npos) add_unique(sections, trim(line.substr(1, last - 1)));
            if (first != std::string::npos) add_unique(sections, trim(line.substr(1, first - 1)));
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            add_unique(keys, line);
        } else {
            add_unique(keys, trim(line.substr(0, eq)));
            add_unique(keys, trim(line.substr(0, line.rfind('='))));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The script

struct Op {
    bool write = false;
    std::string file;
    std::string section;
    std::string key;
    std::string value;  // of a write
    std::int32_t size = 0;
};

std::string describe(const Op& op) {
    std::ostringstream s;
    s << op.file << " [" << visible(op.section) << "] " << visible(op.key);
    if (op.write) {
        s << " := " << visible(op.value);
    } else {
        s << " size " << op.size;
    }
    return s.str();
}

std::string script_line(const Op& op) {
    return std::string(op.write ? "write" : "read") + "\t" + percent_encode(op.file) + "\t" +
           percent_encode(op.section) + "\t" + percent_encode(op.key) + "\t" +
           (op.write ? percent_encode(op.value) : std::to_string(op.size)) + "\n";
}

// Whether the engine's answer comes back whole or cut at a character boundary: only then do
// the bytes Wine gives under code page 1252 mean the same (see the top of the file).
bool cut_is_byte_exact(std::string_view full, std::int32_t size) {
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    return cut_utf8(full, room).size() == std::min(full.size(), room);
}

void add_reads(std::vector<Op>& ops, const std::string& file, std::string_view text,
               const std::vector<std::string>& sections, const std::vector<std::string>& keys) {
    const auto read = [&](const std::string& s, const std::string& k, std::int32_t size) {
        const std::string full = read_value(text, s, k, kFallback, 1 << 20);
        if (!cut_is_byte_exact(full, size)) return;
        ops.push_back(Op{false, file, s, k, {}, size});
    };
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            read(s, k, kSize);
            if (swap_case(s) != s || swap_case(k) != k) read(swap_case(s), swap_case(k), kSize);
            // Around the cut: one byte short, exactly fitting, one to spare.
            const auto length =
                static_cast<std::int32_t>(read_value(text, s, k, kFallback, 1 << 20).size());
            for (const std::int32_t size : {length, length + 1, length + 2}) {
                if (size >= 1 && size != kSize) read(s, k, size);
            }
        }
    }
}

struct Plan {
    std::vector<Op> ops;
};

// A file that does not exist before the writes, which save a whole palette into it.
constexpr const char* kNewPalette = "ColorPalette_new.ini";

// A file's text as the rules read it: UTF-16 decoded.
std::string text_of(const std::string& bytes) {
    return decode(bytes).text;
}

Plan make_plan(const std::map<std::string, std::string>& corpus) {
    Plan plan;
    for (const auto& [file, bytes] : corpus) {
        const std::string text = text_of(bytes);
        std::vector<std::string> sections;
        std::vector<std::string> keys;
        collect_names(text, sections, keys);
        // The first section and key that hold a value: the write of an existing key.
        std::string s0;
        std::string k0;
        for (const std::string& s : sections) {
            for (const std::string& k : keys) {
                if (s0.empty() && read_value(text, s, k, "\x01", kSize) != "\x01") {
                    s0 = s;
                    k0 = k;
                }
            }
        }
        for (const char* s : {"ColorPalette", "ColorName", "missing"}) add_unique(sections, s);
        for (const char* k : {"Palette0", "missing"}) add_unique(keys, k);
        add_reads(plan.ops, file, text, sections, keys);
        plan.ops.push_back(Op{false, file, "", keys.front(), {}, kSize});
        plan.ops.push_back(Op{false, file, sections.front(), "", {}, kSize});
        plan.ops.push_back(
            Op{false, file, " " + sections.front() + "\t", "\t" + keys.front() + " ", {}, kSize});
        plan.ops.push_back(Op{false, file, sections.front(), keys.front(), {}, 1});

        if (file == kNewPalette) {
            for (int slot = 0; slot < 32; ++slot) {
                plan.ops.push_back(Op{true, file, "ColorPalette", "Palette" + std::to_string(slot),
                                      slot % 3 ? std::to_string(slot * 524287) : "x", 0});
            }
            continue;
        }
        // Writes as the program makes them, then a few more of other kinds.
        std::vector<Op> writes = {
            {true, file, "ColorPalette", "Palette0", "16777215", 0},
            {true, file, "ColorPalette", "Palette31", "x", 0},
            {true, file, "ColorName", "#ff8040", "orange", 0},
            {true, file, "New Section", "k", "\"quoted\"", 0},
        };
        if (!s0.empty()) {
            writes.push_back({true, file, s0, k0, "replaced", 0});
            writes.push_back({true, file, s0, "added", "  padded value  ", 0});
            writes.push_back({true, file, s0, k0, "replaced", 0});
            // Wine would take its bytes for code page 1252 text; in UTF-16 it shows.
            if (!text.starts_with("\xEF\xBB\xBF") && decode(bytes).encoding == Encoding::kBytes)
                writes.push_back({true, file, s0, "日本", "語", 0});
        }
        for (Op& w : writes) {
            if (can_write(w.section, w.key, w.value)) plan.ops.push_back(std::move(w));
        }
    }
    return plan;
}

// The reads made after the writes: every name of the file before and after them, at the
// program's size. Each side reads its own file then; the engine's written text (write_value is
// what its writes do to a file) decides which reads compare bytes.
void add_reads_after_writes(Plan& plan, const std::map<std::string, std::string>& corpus) {
    std::map<std::string, std::string> written;
    for (const auto& [file, bytes] : corpus) written[file] = text_of(bytes);
    for (const Op& op : plan.ops) {
        if (op.write)
            written[op.file] = write_value(written[op.file], op.section, op.key, op.value);
    }
    for (const auto& [file, bytes] : corpus) {
        std::vector<std::string> sections;
        std::vector<std::string> keys;
        collect_names(text_of(bytes), sections, keys);
        collect_names(written[file], sections, keys);
        for (const Op& op : plan.ops) {
            if (op.write && op.file == file) {
                add_unique(sections, op.section);
                add_unique(keys, op.key);
            }
        }
        for (const std::string& s : sections) {
            for (const std::string& k : keys) {
                if (cut_is_byte_exact(read_value(written[file], s, k, kFallback, 1 << 20), kSize)) {
                    plan.ops.push_back(Op{false, file, s, k, {}, kSize});
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Where Wine and the engine are known to differ. Each rule says what Wine gives; a difference
// that no rule explains fails the test, and so does a rule that no read needs any more.

struct Difference {
    const char* name;
    const char* why;
    // Whether this rule gives Wine's answer, from the text Wine read and the engine's answer.
    std::function<bool(std::string_view text, const Op& op, std::string_view engine,
                       std::string_view wine)>
        explains;
};

// The fallback as Wine gives it under 1252: cut at a byte, not at a character.
std::string fallback_bytes(std::int32_t size) {
    return std::string(kFallback.substr(0, static_cast<std::size_t>(size) - 1));
}

// The text with every line that starts (after blanks) with `from` starting with `to` instead.
std::string replace_line_starts(std::string_view text, char from, char to) {
    std::string out(text);
    bool at_start = true;
    for (char& c : out) {
        if (c == '\r' || c == '\n') {
            at_start = true;
        } else if (at_start && !is_blank(c)) {
            if (c == from) c = to;
            at_start = false;
        }
    }
    return out;
}

const Difference kDifferences[] = {
    {"quoted value that fills the buffer",
     "Wine removes the closing quote by dropping the last character it copied, also when the "
     "value without its quotes fills the buffer exactly and the closing quote was never "
     "copied: such a value loses its last byte. Windows documents that the quotes are "
     "discarded and that a string is cut only when the buffer is too small for it; the engine "
     "follows Windows' documentation here, not Wine.",
     [](std::string_view text, const Op& op, std::string_view engine, std::string_view wine) {
         const bool quoted = text.find("\"" + std::string(engine) + "\"") != std::string::npos ||
                             text.find("'" + std::string(engine) + "'") != std::string::npos;
         return quoted && !engine.empty() &&
                engine.size() == static_cast<std::size_t>(op.size) - 1 &&
                read_value(text, op.section, op.key, kFallback, 1 << 20) == engine &&
                wine == engine.substr(0, engine.size() - 1);
     }},
    {"control characters as blanks",
     "Wine strips every character that Unicode counts as white space (vertical tab, form "
     "feed) and ^Z around lines, names and values; Windows documents no such rule, and the "
     "engine strips spaces and tabs only.",
     [](std::string_view text, const Op& op, std::string_view, std::string_view wine) {
         if (text.find_first_of("\v\f\x1a") == std::string_view::npos) return false;
         std::string as_blanks(text);
         std::replace_if(
             as_blanks.begin(), as_blanks.end(),
             [](char c) { return c == '\v' || c == '\f' || c == '\x1a'; }, ' ');
         return read_value(as_blanks, op.section, op.key, kFallback, op.size) == wine;
     }},
    {"line without = named like the key",
     "Wine keeps a line without '=' as a key without a value; when it comes before the key of "
     "that name, the key is not found and the fallback comes back. Windows documents nothing "
     "for such lines; the engine, as its header says, takes a line without '=' for no key.",
     [](std::string_view text, const Op& op, std::string_view, std::string_view wine) {
         if (wine != fallback_bytes(op.size)) return false;
         const std::string key = trim(op.key);
         for (const std::string& line : lines_of(text)) {
             if (equal_folded(trim(line), key)) return true;
         }
         return false;
     }},
    {"comment asked for as a key",
     "Wine reads a comment line as a key whose name starts with ';', so asking for \";k\" finds "
     "the line \";k=1\". Windows documents no comments at all; the engine takes such lines for "
     "comments (and writes no key starting with ';'), and the program asks for no such key.",
     [](std::string_view text, const Op& op, std::string_view, std::string_view wine) {
         const std::string key = trim(op.key);
         if (!key.starts_with(';')) return false;
         return read_value(replace_line_starts(text, ';', '\x02'), op.section,
                           "\x02" + key.substr(1), kFallback, op.size) == wine;
     }},
    {"empty name asked for",
     "Asked for an empty section or key, Wine finds an entry of that empty name (keys before "
     "the first section, a section \"[]\", a line \"=v\"). Windows' A services crash on that "
     "(Wine's own tests say so) and give the fallback when there is no such entry; the engine "
     "always gives the fallback, and the program asks for no empty name.",
     [](std::string_view, const Op& op, std::string_view engine, std::string_view) {
         return (trim(op.section).empty() || trim(op.key).empty()) &&
                engine == read_value("", "s", "k", kFallback, op.size);
     }},
};

// ---------------------------------------------------------------------------------------------
// Running Wine

std::string windows_path(const fs::path& p) {
    std::string s = "Z:" + fs::absolute(p).string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string getenv_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// ---------------------------------------------------------------------------------------------
// Written files
//
// Wine keeps a parsed copy of the file and writes the whole of it back on every write; the
// engine changes only the bytes it must. So the written files differ in layout, and each kind
// of difference that comes from Wine's rewrite is taken out below (of both files) before they
// are compared. What is left must be equal: a line that either side lost, added or changed
// otherwise still shows.

const char* const kRewrites[] = {
    "Wine ends every line with CRLF and drops blank lines.",
    "Wine drops the blanks it reads around lines, section names, keys and values, also around "
    "'=' (and vertical tabs, form feeds and ^Z with them), but keeps those after a value it is "
    "given; the engine keeps the file's own and writes a value without its outer blanks.",
    "Wine writes a section line as \"[name]\": what follows the last ']' is dropped.",
    "Wine writes no line for a section of an empty name: its lines join those before it.",
    "Wine drops what follows a NUL byte in a line.",
    "Wine keeps only the first of consecutive lines with an empty key (its reader takes them "
    "for a run of blank lines).",
    "Wine appends a new key after the last line of its section, comments and blank lines "
    "included; the engine after the section's last key line: lines are compared per section, "
    "in any order.",
    "Wine writes a key into a line without '=' of that name when that line comes first (see "
    "the known difference \"line without = named like the key\"); the lines of such a key are "
    "left out, as the reads after the writes compare its value.",
};

std::string wine_trim(std::string_view s) {
    constexpr std::string_view kWineBlanks = " \t\v\f\r\x1a";
    const std::size_t b = s.find_first_not_of(kWineBlanks);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(kWineBlanks) - b + 1));
}

// keys_aside: keys whose lines are left out (see the caller).
std::vector<std::string> without_rewrites(std::string_view text,
                                          const std::vector<std::string>& keys_aside) {
    std::vector<std::string> out;
    std::vector<std::string> section;
    const auto flush = [&] {
        std::sort(section.begin(), section.end());
        out.insert(out.end(), section.begin(), section.end());
        section.clear();
    };
    bool after_empty_key = false;
    for (const std::string& raw : lines_of(text)) {
        std::string line = wine_trim(raw);
        if (line.empty()) continue;
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string::npos) {
            const std::string name = wine_trim(line.substr(1, close - 1));
            if (name.empty()) continue;  // its lines join those before it, as in Wine's file
            flush();
            out.push_back("[" + name + "]");
            after_empty_key = false;
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string name = wine_trim(line.substr(0, eq));
        if (std::any_of(keys_aside.begin(), keys_aside.end(),
                        [&](const std::string& k) { return equal_folded(k, name); })) {
            continue;
        }
        if (eq != std::string::npos && line.front() != ';') {
            const std::string key = wine_trim(line.substr(0, eq));
            if (key.empty() && after_empty_key) continue;
            after_empty_key = key.empty();
            std::string value = wine_trim(line.substr(eq + 1));
            line = key;
            line += '=';
            line += value;
        } else {
            after_empty_key = false;
        }
        section.push_back(line);
    }
    flush();
    return out;
}

TEST(WineDifferential, EngineReadsAndWritesAsWindowsDoes) {
    const std::string wine = getenv_or_empty("ZEPHALIN_WINE");
    const std::string probe = getenv_or_empty("ZEPHALIN_WINE_PROBE");
    const std::string corpus_dir = getenv_or_empty("ZEPHALIN_PROFILE_CORPUS");
    const std::string work_dir = getenv_or_empty("ZEPHALIN_PROFILE_WORK");
    if (wine.empty() || !fs::exists(wine)) {
        GTEST_SKIP() << "Wine was not found (Debian: apt-get install wine64); the profile engine "
                        "is not compared with the Windows services";
    }
    if (probe.empty() || !fs::exists(probe)) {
        GTEST_SKIP() << "the Windows probe was not built: x86_64-w64-mingw32-g++-posix was not "
                        "found (Debian: apt-get install g++-mingw-w64-x86-64-posix)";
    }
    ASSERT_FALSE(corpus_dir.empty()) << "ZEPHALIN_PROFILE_CORPUS is not set";
    ASSERT_FALSE(work_dir.empty()) << "ZEPHALIN_PROFILE_WORK is not set";

    std::map<std::string, std::string> corpus;
    for (const auto& entry : fs::directory_iterator(corpus_dir)) {
        if (entry.is_regular_file()) corpus[entry.path().filename().string()] = load(entry.path());
    }
    ASSERT_GE(corpus.size(), 60u) << corpus_dir;

    const fs::path work(work_dir);
    const fs::path wine_dir = work / "wine";
    const fs::path host_dir = work / "host";
    fs::remove_all(wine_dir);
    fs::remove_all(host_dir);
    fs::create_directories(wine_dir);
    fs::create_directories(host_dir);
    for (const auto& [file, text] : corpus) {
        store(wine_dir / file, text);
        store(host_dir / file, text);
    }

    std::map<std::string, std::string> files = corpus;
    files[kNewPalette] = "";  // not on disk
    Plan plan = make_plan(files);
    const std::size_t first_read_after_writes = plan.ops.size();
    add_reads_after_writes(plan, files);
    std::string script;
    for (const Op& op : plan.ops) script += script_line(op);
    store(work / "script.txt", script);

    const fs::path log = work / "wine.log";
    const auto started = std::chrono::steady_clock::now();
    const int status = run({wine, probe, windows_path(work / "script.txt"),
                            windows_path(work / "script.out"), windows_path(wine_dir)},
                           log);
    const double wine_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(status, 0) << load(log);

    std::vector<std::string> results;
    {
        std::istringstream in(load(work / "script.out"));
        std::string line;
        while (std::getline(in, line)) results.push_back(line);
    }
    ASSERT_FALSE(results.empty()) << load(log);
    ASSERT_EQ(results.front(), "acp\t1252")
        << "Wine must run with the ANSI code page 1252 (a C or English locale: LC_ALL=C.UTF-8)";
    ASSERT_EQ(results.size(), plan.ops.size() + 1) << load(log);

    // The engine on its copy, in the same order.
    Engine engine;
    std::map<std::string, int> explained;
    std::size_t reads = 0;
    std::size_t failures = 0;
    for (std::size_t i = 0; i < plan.ops.size(); ++i) {
        const Op& op = plan.ops[i];
        const std::string& result = results[i + 1];
        const std::string path = (host_dir / op.file).string();
        if (op.write) {
            const bool ok = engine.write(path, op.section, op.key, op.value);
            EXPECT_EQ(result, ok ? "W\t1" : "W\t0") << describe(op);
            continue;
        }
        ++reads;
        ASSERT_TRUE(result.starts_with("R\t")) << describe(op) << ": " << result;
        const std::string wine_value = hex_decode(std::string_view(result).substr(2));
        const std::string engine_value = engine.read(path, op.section, op.key, kFallback, op.size);
        if (wine_value == engine_value) continue;
        // Before the writes both sides read the corpus file; after them Wine reads its own.
        const std::string wine_text =
            text_of(i < first_read_after_writes ? files[op.file] : load(wine_dir / op.file));
        const Difference* rule = nullptr;
        for (const Difference& d : kDifferences) {
            if (d.explains(wine_text, op, engine_value, wine_value)) {
                rule = &d;
                break;
            }
        }
        if (rule) {
            ++explained[rule->name];
            std::cout << "known difference (" << rule->name << "): " << describe(op) << ": Wine "
                      << visible(wine_value) << ", engine " << visible(engine_value) << "\n";
        } else {
            ++failures;
            ADD_FAILURE() << describe(op) << "\n  Wine:   " << visible(wine_value)
                          << "\n  engine: " << visible(engine_value);
        }
    }
    for (const Difference& d : kDifferences) {
        EXPECT_GT(explained[d.name], 0)
            << "no read needs the known difference \"" << d.name << "\" any more: remove it";
        std::cout << "known difference \"" << d.name << "\" (" << explained[d.name]
                  << " reads): " << d.why << "\n";
    }

    // The written files: equal, or different only in what Wine's rewrite of the whole file
    // changes. Every such file is listed with both versions.
    std::size_t rewritten = 0;
    // A file both sides made from nothing has no layout of its own to keep: the same bytes.
    EXPECT_EQ(visible(load(wine_dir / kNewPalette)), visible(load(host_dir / kNewPalette)));
    for (const auto& [file, bytes] : files) {
        const std::string original = text_of(bytes);
        const std::string wine_bytes = load(wine_dir / file);
        const std::string host_bytes = load(host_dir / file);
        if (wine_bytes == host_bytes) continue;
        EXPECT_EQ(decode(wine_bytes).encoding, decode(host_bytes).encoding)
            << file << ": written in another encoding";
        const std::string wine_text = text_of(wine_bytes);
        const std::string host_text = text_of(host_bytes);
        ++rewritten;
        std::cout << "written file differs (Wine rewrites the whole file): " << file
                  << "\n  Wine:   " << visible(wine_text) << "\n  engine: " << visible(host_text)
                  << "\n";
        std::vector<std::string> keys_aside;
        const std::vector<std::string> lines = lines_of(original);
        for (const Op& op : plan.ops) {
            if (op.write && op.file == file &&
                std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                    return equal_folded(trim(line), trim(op.key));
                })) {
                keys_aside.push_back(trim(op.key));
            }
        }
        EXPECT_EQ(without_rewrites(wine_text, keys_aside), without_rewrites(host_text, keys_aside))
            << file << ": the written files differ in more than Wine's rewrite explains";
    }
    for (const char* why : kRewrites) std::cout << "written files: " << why << "\n";
    std::cout << files.size() << " files, " << plan.ops.size() - reads << " writes, " << reads
              << " reads compared, " << failures << " unexplained; " << rewritten
              << " written files differ in layout only; Wine ran for " << wine_seconds << " s\n";
}

}  // namespace
}  // namespace zephalin::profile
