// The profile engine: the text rules (see profile_engine.h) and the cached, atomic file layer.
#include "platform/profile/profile_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zephalin::profile {

namespace {

// ---------------------------------------------------------------------------------------------
// Text rules

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string_view strip_quotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

std::size_t capacity(std::int32_t size) {
    return size < 1 ? 0 : static_cast<std::size_t>(size) - 1;
}

// The fallback as GetPrivateProfileString gives it: trailing spaces dropped, cut to size.
std::string fallback_result(std::string_view fallback, std::int32_t size) {
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return std::string(cut_utf8(fallback, capacity(size)));
}

std::string value_result(std::string_view raw, std::int32_t size) {
    return std::string(cut_utf8(strip_quotes(raw), capacity(size)));
}

std::size_t skip_bom(std::string_view text) {
    return text.starts_with(kBom) ? kBom.size() : 0;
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

    bool next(Line& line) {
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
            if (text_[eol] == '\r' && eol + 1 < text_.size() && text_[eol + 1] == '\n') ++line.end;
        }
        pos_ = line.end;
        return true;
    }

  private:
    // The next position of c at or after pos_, remembered so that each byte is searched once.
    // A plain sentinel rather than std::optional: GCC 12 at -O3 misreads the optional as
    // uninitialised (-Wmaybe-uninitialized), which fails a Release build.
    static constexpr std::size_t kUnsearched = std::string_view::npos;

    std::size_t find(std::size_t& cached, char c) {
        if (cached == kUnsearched || cached < pos_) {
            const void* p = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
            cached = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data())
                       : text_.size();
        }
        return cached;
    }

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
    std::size_t vb = b + eq + 1;
    while (vb < e && is_blank(text[vb])) ++vb;
    out.value_begin = vb;
    out.value_end = e;
    return out;
}

std::string_view detect_eol(std::string_view text) {
    const std::size_t p = text.find_first_of("\r\n");
    if (p == std::string_view::npos) return "\r\n";
    if (text[p] == '\n') return "\n";
    return p + 1 < text.size() && text[p + 1] == '\n' ? "\r\n" : "\r";
}

bool has_line_break_or_nul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// The index of a cached file: keys are views into the cached bytes, and a lookup key is made
// of the caller's views, so a lookup allocates nothing. Hash and equality fold ASCII case; the
// hash is computed once per key and kept in it, so that rehashing and chains cost no rehash.

std::uint64_t fold_hash(std::string_view section, std::string_view key) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    const auto mix = [&h](std::string_view s) {
        for (const char c : s) {
            h ^= static_cast<unsigned char>(fold(c));
            h *= 1099511628211ull;
        }
    };
    mix(section);
    h ^= 0x100;  // not a byte: keeps ("ab","c") apart from ("a","bc")
    h *= 1099511628211ull;
    mix(key);
    return h ^ (h >> 29);
}

struct Name {
    Name(std::string_view s, std::string_view k) : section(s), key(k), hash(fold_hash(s, k)) {}
    std::string_view section;
    std::string_view key;
    std::uint64_t hash;
};

struct NameHash {
    std::size_t operator()(const Name& n) const noexcept {
        return static_cast<std::size_t>(n.hash);
    }
};

struct NameEqual {
    bool operator()(const Name& a, const Name& b) const noexcept {
        return a.hash == b.hash && equal_folded(a.section, b.section) && equal_folded(a.key, b.key);
    }
};

struct SectionHash {
    std::size_t operator()(std::string_view s) const noexcept {
        return static_cast<std::size_t>(fold_hash(s, {}));
    }
};

struct SectionEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return equal_folded(a, b);
    }
};

using Index = std::unordered_map<Name, std::string_view, NameHash, NameEqual>;

// Every readable entry of the text: first section of a name, first key of a name in it.
// Values are stored with their quotes already removed.
void build_index(std::string_view text, Index& index) {
    std::unordered_set<std::string_view, SectionHash, SectionEqual> seen;
    // One bucket per line at most: no rehashing while a large table is read.
    index.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    LineScanner lines(text, skip_bom(text));
    Line line;
    std::string_view section;
    bool searchable = false;
    while (lines.next(line)) {
        const Parsed p = classify(text, line);
        if (p.kind == Kind::kHeader) {
            section = p.name;
            searchable = !section.empty() && seen.insert(section).second;
        } else if (p.kind == Kind::kEntry && searchable) {
            index.try_emplace(
                Name{section, p.name},
                strip_quotes(text.substr(p.value_begin, p.value_end - p.value_begin)));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure text operations

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t start = max_bytes;
    std::size_t back = 0;
    while (start > 0 && back < 3 && (byte(start) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    const unsigned char lead = byte(start);
    const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 1;
    // Cut back only over a real sequence that straddles the limit.
    const bool straddles = back > 0 && back < length && start + length > max_bytes;
    return text.substr(0, straddles ? start : max_bytes);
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
            inside = equal_folded(p.name, section);
        } else if (inside && p.kind == Kind::kEntry && equal_folded(p.name, key)) {
            return value_result(text.substr(p.value_begin, p.value_end - p.value_begin), size);
        }
    }
    return fallback_result(fallback, size);
}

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
            if (!found_section && equal_folded(p.name, section)) {
                inside = found_section = true;
                last_entry = line;
            }
        } else if (inside && p.kind == Kind::kEntry) {
            if (equal_folded(p.name, key)) {
                const std::string_view old =
                    text.substr(p.value_begin, p.value_end - p.value_begin);
                if (old == value) return std::string(text);
                std::string out;
                out.reserve(text.size() - old.size() + value.size());
                out.append(text.substr(0, p.value_begin)).append(value);
                out.append(text.substr(p.value_end));
                return out;
            }
            last_entry = line;
        }
    }

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 3 * eol.size() + 3);
    if (found_section) {
        out.append(text.substr(0, last_entry.end));
        if (!last_entry.has_eol) out.append(eol);
        out.append(entry_line());
        out.append(text.substr(last_entry.end));
        return out;
    }
    out.append(text);
    if (text.size() > start && text.back() != '\n' && text.back() != '\r') out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(entry_line());
    return out;
}

// ---------------------------------------------------------------------------------------------
// The file layer. What the system must give is declared here and defined twice below (POSIX,
// Win32); the engine on top of it is written once.

namespace {

// A file's time stamps come from a coarse clock (a few ms; a second or two on some file
// systems), so a second edit soon after the first may keep every stamp and the size. A file
// read while its newest stamp is that recent is "racy" (as git calls it): until a check made
// well after that stamp finds the bytes unchanged, every read compares the bytes as well.
constexpr std::int64_t kRecentNs = 100'000'000;          // fine stamps
constexpr std::int64_t kRecentCoarseNs = 2'000'000'000;  // stamps in whole seconds

enum class Found { kFile, kMissing, kError };  // kError: there, but no readable regular file

struct Identity;     // what tells one state of a file from another without reading it
struct Stamp;        // a moment on the clock that file times come from
struct WriteTarget;  // the file that a write replaces, and what of the old one must be kept

Stamp clock_now();
bool is_recent(const Identity& id, const Stamp& now);
bool usable_path(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}
// One system call: whether path is a regular file, and its identity.
Found stat_file(std::string_view path, Identity& id);
// The identity and all the bytes of the regular file at path.
Found load_file(std::string_view path, Identity& id, std::string& bytes);
// The file a write to path replaces (through symbolic links) and its bytes; kMissing when it
// is to be created.
Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes);
// Replaces the target atomically by a file holding bytes; its new identity in written.
bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written);

// How much of the file's name its temporary file's name takes.
constexpr std::size_t kTempStem = 64;

std::uint64_t process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

std::string random_suffix() {
    // Seeded anew in each process: children of a fork() that tried their parent's sequence of
    // names would all collide with the temporary files a killed writer left behind, until the
    // tries run out and a write fails.
    static std::mt19937_64 random;
    static std::uint64_t seeded_for = 0;
    if (seeded_for != process_id()) {
        seeded_for = process_id();
        random.seed(std::random_device{}() ^
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    std::uint64_t r = random();
    for (int i = 0; i < 10; ++i) {
        s += digits[r % 36];
        r /= 36;
    }
    return s;
}

}  // namespace

#ifndef _WIN32

// POSIX ----------------------------------------------------------------------------------------

namespace {

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Identity of(const struct stat& st) {
        Identity id;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
        id.ctime = st.st_ctim;
        return id;
    }

    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct Stamp {
    timespec t{};
};

Stamp clock_now() {
    Stamp s;
    clock_gettime(CLOCK_REALTIME, &s.t);
    return s;
}

std::int64_t ns_between(const timespec& from, const timespec& to) {
    return (static_cast<std::int64_t>(to.tv_sec) - from.tv_sec) * 1'000'000'000 +
           (to.tv_nsec - from.tv_nsec);
}

bool is_recent(const Identity& id, const Stamp& now) {
    // The change time counts too: no one can set it back.
    const timespec& newest = ns_between(id.mtime, id.ctime) > 0 ? id.ctime : id.mtime;
    const bool coarse = id.mtime.tv_nsec == 0 && id.ctime.tv_nsec == 0;
    return ns_between(newest, now.t) < (coarse ? kRecentCoarseNs : kRecentNs);
}

// A NUL-terminated copy of a path, on the stack when it is short.
class CPath {
  public:
    explicit CPath(std::string_view path) {
        if (path.size() < sizeof small_) {
            std::memcpy(small_, path.data(), path.size());
            small_[path.size()] = '\0';
            p_ = small_;
        } else {
            big_.assign(path);
            p_ = big_.c_str();
        }
    }
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;
    const char* c_str() const { return p_; }

  private:
    char small_[1024];
    std::string big_;
    const char* p_;
};

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// All the bytes of an open file, to its end (which may lie past the size seen before).
bool read_all(int fd, std::string& out, off_t size_hint) {
    out.clear();
    if (size_hint > 0) out.reserve(static_cast<std::size_t>(size_hint));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Found load_regular(const char* path, int extra_flags, Identity& id, std::string& bytes,
                   struct stat* status = nullptr) {
    const Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | extra_flags));
    if (fd.get() < 0) return errno == ENOENT ? Found::kMissing : Found::kError;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Found::kError;
    if (!read_all(fd.get(), bytes, st.st_size)) return Found::kError;
    id = Identity::of(st);
    if (status) *status = st;
    return Found::kFile;
}

Found stat_file(std::string_view path, Identity& id) {
    if (!usable_path(path)) return Found::kMissing;
    const CPath p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? Found::kMissing : Found::kError;
    if (!S_ISREG(st.st_mode)) return Found::kError;
    id = Identity::of(st);
    return Found::kFile;
}

Found load_file(std::string_view path, Identity& id, std::string& bytes) {
    if (!usable_path(path)) return Found::kMissing;
    const CPath p(path);
    return load_regular(p.c_str(), 0, id, bytes);
}

std::string_view directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string_view base_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct WriteTarget {
    std::string path;  // the final target, never a link
    bool existed = false;
    struct stat old {};  // of the file replaced, when it existed
};

// A symbolic link is written through: the file replaced is the final target of the chain of
// links (a relative target counts from its link's directory), never the link itself and
// nothing else; a dangling link creates its target. A loop, or a link that cannot be read,
// fails the write.
std::optional<std::string> final_target(std::string_view path) {
    std::string current(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return current;
        std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0) return std::nullopt;
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty()) return std::nullopt;
        if (target.front() == '/') {
            current = std::move(target);
        } else {
            const std::size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                      target;
        }
    }
    return std::nullopt;
}

Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes) {
    if (!usable_path(path)) return Found::kError;
    std::optional<std::string> resolved = final_target(path);
    if (!resolved) return Found::kError;
    target.path = std::move(*resolved);
    Identity ignored;
    // O_NOFOLLOW: should a link appear there meanwhile, fail rather than write elsewhere.
    const Found found = load_regular(target.path.c_str(), O_NOFOLLOW, ignored, bytes, &target.old);
    target.existed = found == Found::kFile;
    return found;
}

void sync_directory(std::string_view file) {
    const CPath dir(directory_of(file));
    const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

// A unique temporary file beside the target (a hidden name, so no listing shows it), written
// fully and flushed, given the old file's owner and permission bits, renamed over the target;
// then the directory is flushed where the system allows. Any failure removes the temporary
// file and leaves the target as it was.
bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written) {
    std::string dir(directory_of(target.path));
    if (dir.back() != '/') dir += '/';
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        // Only the start of a long name: the temporary name must fit where the name fits.
        temp = dir + "." + std::string(cut_utf8(base_of(target.path), kTempStem)) + ".tmp-" +
               random_suffix();
        // A new file gets 0666 less the umask, as any created file; a replacement starts
        // private and takes the old file's bits below.
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        target.existed ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST) return false;
    }
    if (fd.get() < 0) return false;
    bool ok = write_all(fd.get(), bytes);
    if (ok && target.existed) {
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 &&
            (st.st_uid != target.old.st_uid || st.st_gid != target.old.st_gid)) {
            (void)::fchown(fd.get(), target.old.st_uid, target.old.st_gid);  // if allowed
        }
        ok = ::fchmod(fd.get(), target.old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = ok && ::rename(temp.c_str(), target.path.c_str()) == 0;
    if (!ok) {
        fd.reset();
        ::unlink(temp.c_str());
        return false;
    }
    // The identity of what was renamed (the rename changed its ctime), even should someone
    // else replace the file right now.
    struct stat st {};
    const bool known = ::fstat(fd.get(), &st) == 0;
    fd.reset();
    sync_directory(target.path);
    written = known ? Identity::of(st) : Identity{};
    return true;
}

}  // namespace

#else  // _WIN32

// Win32 ----------------------------------------------------------------------------------------
// Paths are UTF-8 (text that is not valid UTF-8 is taken in the ANSI code page). A file's
// identity is its size, last-write and creation times (100 ns units), as one
// GetFileAttributesExW gives them; a file replaced by rename has a new creation time.

namespace {

struct Identity {
    std::uint64_t size = 0;
    std::uint64_t write_time = 0;
    std::uint64_t creation_time = 0;
    bool operator==(const Identity&) const = default;
};

struct Stamp {
    std::uint64_t t = 0;
};

std::uint64_t as_u64(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

Stamp clock_now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return Stamp{as_u64(ft)};
}

bool is_recent(const Identity& id, const Stamp& now) {
    const std::uint64_t newest = std::max(id.write_time, id.creation_time);
    const bool coarse = id.write_time % 10'000'000 == 0;
    const std::int64_t age_ns =
        (static_cast<std::int64_t>(now.t) - static_cast<std::int64_t>(newest)) * 100;
    return age_ns < (coarse ? kRecentCoarseNs : kRecentNs);
}

// A NUL-terminated UTF-16 copy of a path, on the stack when it is short.
class WPath {
  public:
    explicit WPath(std::string_view path) {
        if (convert(path, CP_UTF8, MB_ERR_INVALID_CHARS)) return;
        convert(path, CP_ACP, 0);
    }
    WPath(const WPath&) = delete;
    WPath& operator=(const WPath&) = delete;
    const wchar_t* c_str() const { return p_; }
    std::wstring str() const { return std::wstring(p_); }

  private:
    bool convert(std::string_view path, UINT code_page, DWORD flags) {
        const int in = static_cast<int>(path.size());
        int n = MultiByteToWideChar(code_page, flags, path.data(), in, small_,
                                    static_cast<int>(std::size(small_)) - 1);
        if (n > 0) {
            small_[n] = L'\0';
            p_ = small_;
            return true;
        }
        n = MultiByteToWideChar(code_page, flags, path.data(), in, nullptr, 0);
        if (n <= 0) {
            small_[0] = L'\0';
            p_ = small_;
            return false;
        }
        big_.assign(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(code_page, flags, path.data(), in, big_.data(), n);
        p_ = big_.c_str();
        return true;
    }

    wchar_t small_[512];
    std::wstring big_;
    const wchar_t* p_ = small_;
};

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_;
};

bool missing_error(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

Identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    Identity id;
    id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.write_time = as_u64(info.ftLastWriteTime);
    id.creation_time = as_u64(info.ftCreationTime);
    return id;
}

Handle open_read(const wchar_t* path) {
    return Handle(CreateFileW(path, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

Found load_wide(const wchar_t* path, Identity& id, std::string& bytes, DWORD* attributes) {
    const Handle h = open_read(path);
    if (!h.valid()) return missing_error(GetLastError()) ? Found::kMissing : Found::kError;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Found::kError;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return Found::kError;
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    id = identity_of(info);
    if (attributes) *attributes = info.dwFileAttributes;
    return Found::kFile;
}

Found stat_file(std::string_view path, Identity& id) {
    if (!usable_path(path)) return Found::kMissing;
    const WPath p(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
        return missing_error(GetLastError()) ? Found::kMissing : Found::kError;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Found::kError;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what counts is its target's state, which only a handle gives.
        const Handle h = open_read(p.c_str());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h.valid() || !GetFileInformationByHandle(h.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return Found::kError;
        }
        id = identity_of(info);
        return Found::kFile;
    }
    id.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    id.write_time = as_u64(data.ftLastWriteTime);
    id.creation_time = as_u64(data.ftCreationTime);
    return Found::kFile;
}

Found load_file(std::string_view path, Identity& id, std::string& bytes) {
    if (!usable_path(path)) return Found::kMissing;
    const WPath p(path);
    return load_wide(p.c_str(), id, bytes, nullptr);
}

struct WriteTarget {
    std::wstring path;  // the final target
    bool existed = false;
    DWORD attributes = 0;
};

std::size_t last_separator(const std::wstring& path) {
    return path.find_last_of(L"\\/");
}

// A link is written through: its final target, as the system resolves it, is replaced.
Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes) {
    if (!usable_path(path)) return Found::kError;
    const WPath p(path);
    target.path = p.str();
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const Handle h = open_read(p.c_str());
        if (!h.valid()) return Found::kError;
        std::wstring final_path(1024, L'\0');
        DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(),
                                            static_cast<DWORD>(final_path.size()), 0);
        if (n >= final_path.size()) {
            final_path.resize(n + 1);
            n = GetFinalPathNameByHandleW(h.get(), final_path.data(),
                                          static_cast<DWORD>(final_path.size()), 0);
        }
        if (n == 0 || n >= final_path.size()) return Found::kError;
        final_path.resize(n);
        target.path = std::move(final_path);
    }
    Identity ignored;
    const Found found = load_wide(target.path.c_str(), ignored, bytes, &target.attributes);
    target.existed = found == Found::kFile;
    // A read-only file is not written, as the Windows profile services do not write it.
    if (target.existed && (target.attributes & FILE_ATTRIBUTE_READONLY)) return Found::kError;
    return found;
}

bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written) {
    const std::size_t sep = last_separator(target.path);
    const std::wstring dir =
        sep == std::wstring::npos ? std::wstring() : target.path.substr(0, sep + 1);
    const std::wstring base = sep == std::wstring::npos ? target.path : target.path.substr(sep + 1);
    std::wstring temp;
    Handle h;
    for (int attempt = 0; attempt < 100 && !h.valid(); ++attempt) {
        const std::string suffix = random_suffix();
        std::wstring stem = base.substr(0, kTempStem);
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() < 0xDC00) stem.pop_back();
        temp = dir + L"." + stem + L".tmp-" + std::wstring(suffix.begin(), suffix.end());
        h.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!h.valid()) return false;
    bool ok = true;
    std::string_view rest = bytes;
    while (ok && !rest.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
        DWORD n = 0;
        ok = WriteFile(h.get(), rest.data(), chunk, &n, nullptr) && n > 0;
        if (ok) rest.remove_prefix(n);
    }
    ok = ok && FlushFileBuffers(h.get());
    h.reset();
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (ok && target.existed && (target.attributes & kKept)) {
        ok = SetFileAttributesW(temp.c_str(), target.attributes & kKept);
    }
    ok = ok && MoveFileExW(temp.c_str(), target.path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    written = {};
    if (GetFileAttributesExW(target.path.c_str(), GetFileExInfoStandard, &data)) {
        written.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        written.write_time = as_u64(data.ftLastWriteTime);
        written.creation_time = as_u64(data.ftCreationTime);
    }
    return true;
}

}  // namespace

#endif  // _WIN32

// The engine --------------------------------------------------------------------------------

struct Engine::Cached {
    Cached(std::string_view path_, std::string bytes_, const Identity& id_, const Stamp& read_at)
        : path(path_), id(id_), racy(is_recent(id_, read_at)), bytes(std::move(bytes_)) {
        build_index(bytes, index);
    }
    Cached(const Cached&) = delete;
    Cached& operator=(const Cached&) = delete;

    std::string path;  // as the caller spelled it
    Identity id;
    bool racy;
    std::string bytes;  // never changed once indexed: the index points into it
    Index index;
};

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::forget(std::string_view path) {
    std::erase_if(cache_, [&](const std::unique_ptr<Cached>& c) { return c->path == path; });
}

void Engine::remember(std::unique_ptr<Cached> entry) {
    forget(entry->path);
    cache_.insert(cache_.begin(), std::move(entry));
    if (cache_.size() > kMaxCached) cache_.resize(kMaxCached);  // the least recently used go
}

// The cached parse of the file at path, checked against the file (one stat; more only while
// the file is racy) and parsed again when it changed; nullptr when there is no readable file.
const Engine::Cached* Engine::current(std::string_view path) {
    Identity id;
    if (stat_file(path, id) != Found::kFile) {
        forget(path);
        return nullptr;
    }
    const auto hit =
        std::find_if(cache_.begin(), cache_.end(),
                     [&](const std::unique_ptr<Cached>& c) { return c->path == path; });
    if (hit != cache_.end() && (*hit)->id == id) {
        Cached& entry = **hit;
        bool valid = true;
        if (entry.racy) {
            const Stamp checked_at = clock_now();
            Identity again;
            std::string bytes;
            valid = load_file(path, again, bytes) == Found::kFile && again == id &&
                    bytes == entry.bytes;
            if (valid && !is_recent(id, checked_at)) entry.racy = false;
        }
        if (valid) {
            if (hit != cache_.begin()) std::rotate(cache_.begin(), hit, hit + 1);
            return cache_.front().get();
        }
    }
    const Stamp read_at = clock_now();
    Identity loaded;
    std::string bytes;
    if (load_file(path, loaded, bytes) != Found::kFile) {
        forget(path);
        return nullptr;
    }
    remember(std::make_unique<Cached>(path, std::move(bytes), loaded, read_at));
    return cache_.front().get();
}

std::string Engine::read(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view fallback, std::int32_t size) {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty()) return fallback_result(fallback, size);
    const Cached* file = current(path);
    if (!file) return fallback_result(fallback, size);
    const auto found = file->index.find(Name{section, key});
    if (found == file->index.end()) return fallback_result(fallback, size);
    return std::string(cut_utf8(found->second, capacity(size)));
}

bool Engine::write(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (!can_write(section, key, value)) return false;
    const Stamp read_at = clock_now();
    WriteTarget target;
    std::string text;
    const Found found = open_for_write(path, target, text);
    if (found == Found::kError) return false;  // a directory, an unreadable file, a link loop...

    std::string updated = write_value(text, section, key, value);
    if (found == Found::kFile && updated == text) return true;  // not a byte to change

    Identity written;
    if (!replace_file(target, updated, written)) {
        forget(path);
        return false;
    }
    if (written == Identity{}) {
        forget(path);
    } else {
        remember(std::make_unique<Cached>(path, std::move(updated), written, read_at));
    }
    return true;
}

}  // namespace zephalin::profile
