// The profile engine: the text rules (see profile_engine.h) and the cached, atomic file layer.
#include "platform/profile/profile_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#ifndef _WIN32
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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

std::size_t skip_bom(std::string_view text) { return text.starts_with(kBom) ? kBom.size() : 0; }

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
        line.content_end = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data())
                               : eol;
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
    std::size_t find(std::optional<std::size_t>& cached, char c) {
        if (!cached || *cached < pos_) {
            const void* p = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
            cached = p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data())
                       : text_.size();
        }
        return *cached;
    }

    std::string_view text_;
    std::size_t pos_;
    std::optional<std::size_t> cr_;
    std::optional<std::size_t> lf_;
};

enum class Kind { kBlank, kComment, kHeader, kEntry, kOther };

struct Parsed {
    Kind kind = Kind::kBlank;
    std::string_view name;  // the section of a header, the key of an entry (both trimmed)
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
// of the caller's views, so a lookup allocates nothing. Hash and equality fold ASCII case.

struct Name {
    std::string_view section;
    std::string_view key;
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(const Name& n) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        const auto mix = [&h](std::string_view s) {
            for (const char c : s) {
                h ^= static_cast<unsigned char>(fold(c));
                h *= 1099511628211ull;
            }
        };
        mix(n.section);
        h ^= 0x100;  // not a byte: keeps ("ab","c") apart from ("a","bc")
        h *= 1099511628211ull;
        mix(n.key);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct NameEqual {
    using is_transparent = void;
    bool operator()(const Name& a, const Name& b) const noexcept {
        return equal_folded(a.section, b.section) && equal_folded(a.key, b.key);
    }
};

struct SectionHash {
    std::size_t operator()(std::string_view s) const noexcept { return NameHash{}({s, {}}); }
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
            index.try_emplace(Name{section, p.name},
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
// The file layer

#ifndef _WIN32

namespace {

// What tells one state of a file from another without reading it.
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

// A file's time stamps come from a coarse clock (a few ms; a second or two on some file
// systems), so a second edit soon after the first may keep every stamp and the size. A file
// parsed while its newest stamp is that recent is "racy" (as git calls it): until a check made
// well after that stamp finds the bytes unchanged, every read compares the bytes as well.
bool is_recent(const Identity& id, const timespec& now) {
    const timespec& t = (id.ctime.tv_sec > id.mtime.tv_sec ||
                         (id.ctime.tv_sec == id.mtime.tv_sec && id.ctime.tv_nsec > id.mtime.tv_nsec))
                            ? id.ctime
                            : id.mtime;
    const bool coarse = id.mtime.tv_nsec == 0 && id.ctime.tv_nsec == 0;
    const std::int64_t margin_ns = coarse ? 2'000'000'000 : 100'000'000;
    const std::int64_t age_ns = (static_cast<std::int64_t>(now.tv_sec) - t.tv_sec) * 1'000'000'000 +
                                (now.tv_nsec - t.tv_nsec);
    return age_ns < margin_ns;
}

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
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
    const char* c_str() const { return p_; }

private:
    char small_[1024];
    std::string big_;
    const char* p_;
};

bool usable_path(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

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
    int release() { return std::exchange(fd_, -1); }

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

// The regular file at path, opened for reading with its status; nullopt when there is none
// or it cannot be read.
std::optional<struct stat> open_regular(const char* path, Fd& fd, int extra_flags = 0) {
    fd.reset(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | extra_flags));
    if (fd.get() < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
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

// The file that writing to `path` must replace: the final target of a chain of symbolic
// links (a relative target counts from the link's directory), or path itself. The target
// need not exist yet (a dangling link is written through, creating its target). nullopt for
// a loop, or a link that cannot be read.
std::optional<std::string> final_target(std::string_view path) {
    std::string current(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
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

std::string temp_name_for(std::string_view target) {
    static std::mt19937_64 random{std::random_device{}() ^
                                  (static_cast<std::uint64_t>(::getpid()) << 32)};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name(directory_of(target));
    if (name.back() != '/') name += '/';
    name += '.';
    name += base_of(target);
    name += ".tmp-";
    std::uint64_t r = random();
    for (int i = 0; i < 10; ++i) {
        name += digits[r % 36];
        r /= 36;
    }
    return name;
}

void sync_directory(std::string_view target) {
    const CPath dir(directory_of(target));
    const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

// Replaces `target` by a new file holding `bytes`: a unique temporary file in the same
// directory, written fully and flushed, then renamed over the target. `old` is the status of
// the file replaced (its permission bits and owner are kept), or nullptr for a new file.
// On success, *written is the new file's status after the rename.
bool replace_file(const std::string& target, std::string_view bytes, const struct stat* old,
                  struct stat* written) {
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temp = temp_name_for(target);
        // A new file gets 0666 less the umask, as any created file; a replacement starts
        // private and takes the old file's bits below.
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        old ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST) return false;
    }
    if (fd.get() < 0) return false;
    bool ok = write_all(fd.get(), bytes);
    if (ok && old) {
        struct stat now_st{};
        if (::fstat(fd.get(), &now_st) == 0 &&
            (now_st.st_uid != old->st_uid || now_st.st_gid != old->st_gid)) {
            (void)::fchown(fd.get(), old->st_uid, old->st_gid);  // only root may; best effort
        }
        ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        fd.reset();
        ::unlink(temp.c_str());
        return false;
    }
    if (::fstat(fd.get(), written) != 0) *written = {};
    fd.reset();
    sync_directory(target);
    return true;
}

}  // namespace

struct Engine::Cached {
    Cached(std::string_view path_, std::string bytes_, const struct stat& st,
           const timespec& read_at)
        : path(path_), id(Identity::of(st)), racy(is_recent(id, read_at)), bytes(std::move(bytes_)) {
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
    if (cache_.size() > kMaxCached) cache_.resize(kMaxCached);
}

// The cached parse of the file at path, checked against the file (one stat; more only while
// the file is racy) and reparsed when it changed; nullptr when there is no readable file.
const Engine::Cached* Engine::current(std::string_view path) {
    if (!usable_path(path)) return nullptr;
    const CPath cpath(path);
    struct stat st{};
    if (::stat(cpath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        forget(path);
        return nullptr;
    }
    const Identity id = Identity::of(st);
    const auto hit = std::find_if(cache_.begin(), cache_.end(),
                                  [&](const std::unique_ptr<Cached>& c) { return c->path == path; });
    if (hit != cache_.end() && (*hit)->id == id) {
        Cached& entry = **hit;
        bool valid = true;
        if (entry.racy) {
            const timespec checked_at = now();
            Fd fd;
            std::string bytes;
            const std::optional<struct stat> again = open_regular(cpath.c_str(), fd);
            valid = again && Identity::of(*again) == id && read_all(fd.get(), bytes, again->st_size) &&
                    bytes == entry.bytes;
            if (valid && !is_recent(id, checked_at)) entry.racy = false;
        }
        if (valid) {
            if (hit != cache_.begin()) std::rotate(cache_.begin(), hit, hit + 1);
            return cache_.front().get();
        }
    }
    const timespec read_at = now();
    Fd fd;
    const std::optional<struct stat> opened = open_regular(cpath.c_str(), fd);
    std::string bytes;
    if (!opened || !read_all(fd.get(), bytes, opened->st_size)) {
        forget(path);
        return nullptr;
    }
    remember(std::make_unique<Cached>(path, std::move(bytes), *opened, read_at));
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
    if (!usable_path(path) || !can_write(section, key, value)) return false;
    const std::optional<std::string> target = final_target(path);
    if (!target) return false;

    const timespec read_at = now();
    Fd fd;
    std::string text;
    std::optional<struct stat> old = open_regular(target->c_str(), fd, O_NOFOLLOW);
    if (old) {
        if (!read_all(fd.get(), text, old->st_size)) return false;
    } else if (fd.get() >= 0 || errno != ENOENT) {
        return false;  // a directory, an unreadable file, a link that appeared meanwhile...
    }
    fd.reset();

    std::string updated = write_value(text, section, key, value);
    if (old && updated == text) return true;  // nothing to change: not a byte

    struct stat written{};
    if (!replace_file(*target, updated, old ? &*old : nullptr, &written)) {
        forget(path);
        return false;
    }
    if (written.st_ino != 0) {
        remember(std::make_unique<Cached>(path, std::move(updated), written, read_at));
    } else {
        forget(path);
    }
    return true;
}

#else  // _WIN32

#error "profile engine: the Win32 file layer is not written yet"

#endif

}  // namespace zephalin::profile
