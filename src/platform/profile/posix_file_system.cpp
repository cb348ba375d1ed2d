// The profile engine's file layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/profile/atomic_rewrite.h"
#include "platform/profile/file_system.h"
#include "platform/profile/text.h"

namespace zephalin::profile {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t ns_of(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

Identity identity_of(const struct stat& st) {
    Identity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified_ns = ns_of(st.st_mtim);
    id.changed_ns = ns_of(st.st_ctim);
    id.coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    return id;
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
bool read_all(int fd, const Pieces& pieces) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        pieces(std::string_view(buffer, static_cast<std::size_t>(n)));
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

// Only a regular file is opened: opening a FIFO waits for a writer, and opening a device may
// act on it. Should a FIFO replace the file between the check and the open, O_NONBLOCK keeps
// the open from waiting; the check after it refuses what was opened.
Found load_regular(const char* path, bool follow, Identity& id, const Pieces& pieces,
                   struct stat* status = nullptr) {
    struct stat before {};
    if ((follow ? ::stat(path, &before) : ::lstat(path, &before)) != 0) {
        return errno == ENOENT ? Found::kMissing : Found::kError;
    }
    if (!S_ISREG(before.st_mode)) return Found::kError;
    const Fd fd(
        ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) return errno == ENOENT ? Found::kMissing : Found::kError;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Found::kError;
    if (!read_all(fd.get(), pieces)) return Found::kError;
    id = identity_of(st);
    if (status) *status = st;
    return Found::kFile;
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
    bool through_link = false;
    bool existed = false;
    struct stat old {};  // of the file replaced, when it existed
};

// A symbolic link is written through: the file replaced is the final target of the chain of
// links (a relative target counts from its link's directory), never the link itself and
// nothing else. A loop, or a link that cannot be read, fails the write.
std::optional<std::string> final_target(std::string_view path, bool& through_link) {
    std::string current(path);
    through_link = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return current;
        through_link = true;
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
            current.resize(slash == std::string::npos ? 0 : slash + 1);
            current += target;
        }
    }
    return std::nullopt;
}

// The file a write to path replaces and its bytes; kMissing when it is to be created.
// Refused (kError): what is not a regular file; a file whose owner may not write it (its
// permission bits say so, whoever runs the program, root too); through a link, a file of
// another user (a planted link must not make the program write someone else's file) and a
// target that does not exist (a dangling link creates nothing).
Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes) {
    std::optional<std::string> resolved = final_target(path, target.through_link);
    if (!resolved) return Found::kError;
    target.path = std::move(*resolved);
    Identity ignored;
    // No following: should a link appear there meanwhile, fail rather than write elsewhere.
    bytes.clear();
    const Found found = load_regular(
        target.path.c_str(), false, ignored, [&](std::string_view piece) { bytes += piece; },
        &target.old);
    target.existed = found == Found::kFile;
    if (found == Found::kMissing && target.through_link) return Found::kError;
    if (!target.existed) return found;
    if ((target.old.st_mode & S_IWUSR) == 0) return Found::kError;
    if (target.through_link && target.old.st_uid != ::geteuid()) return Found::kError;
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
        temp = dir + "." + std::string(cut_utf8(base_of(target.path), kTempStem)) +
               std::string(kTempMark) + random_suffix(static_cast<std::uint64_t>(::getpid()));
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
            // Only where allowed; a (void) cast does not quiet a fortified glibc's warning.
            [[maybe_unused]] const bool given_back =
                ::fchown(fd.get(), target.old.st_uid, target.old.st_gid) == 0;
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
    written = known ? identity_of(st) : Identity{};
    return true;
}

class PosixFiles final : public AtomicRewrite<WriteTarget, open_for_write, replace_file> {
  public:
    std::int64_t now_ns() override {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return ns_of(t);
    }

    Found stat(std::string_view path, Identity& id) override {
        if (!usable_path(path)) return Found::kMissing;
        const CPath p(path);
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? Found::kMissing : Found::kError;
        if (!S_ISREG(st.st_mode)) return Found::kError;
        id = identity_of(st);
        return Found::kFile;
    }

    Found load(std::string_view path, Identity& id, const Pieces& pieces) override {
        if (!usable_path(path)) return Found::kMissing;
        const CPath p(path);
        return load_regular(p.c_str(), true, id, pieces);
    }
};

}  // namespace

FileSystem& system_files() {
    static PosixFiles files;
    return files;
}

}  // namespace zephalin::profile
