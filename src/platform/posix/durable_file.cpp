// The durable file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/durable_file.h"
#include "platform/durable_half.h"
#include "platform/posix/file_handles.h"
#include "platform/text.h"

namespace zephalin::durable {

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
    if (status) *status = st;
    if (!read_all(fd.get(), pieces)) return Found::kError;
    id = identity_of(st);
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

bool owned_by_me(const struct stat& st) {
    return st.st_uid == ::geteuid();
}

// A link may be written through only when neither it nor the directory it stands in is
// another user's: else whoever could plant it chooses what the program writes.
bool link_is_mine(const std::string& link, const struct stat& link_status) {
    struct stat dir {};
    const CPath directory(directory_of(link));
    return owned_by_me(link_status) && ::stat(directory.c_str(), &dir) == 0 && owned_by_me(dir);
}

std::optional<std::string> link_text(const std::string& link, const struct stat& st) {
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The final target of the chain of links at path (a relative target counts from its link's
// directory): the file a write replaces, never a link itself. A loop, a link that cannot be
// read and a link that is not the user's own (see link_is_mine) fail the write.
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
        if (!link_is_mine(current, st)) return std::nullopt;
        std::optional<std::string> target = link_text(current, st);
        if (!target || target->empty()) return std::nullopt;
        if (target->front() == '/') {
            current = std::move(*target);
        } else {
            const std::size_t slash = current.rfind('/');
            current.resize(slash == std::string::npos ? 0 : slash + 1);
            current += *target;
        }
    }
    return std::nullopt;
}

struct WriteTarget {
    std::string path;  // the final target, never a link
    bool through_link = false;
    bool existed = false;
    struct stat old {};  // of the file replaced, when it existed
};

// The file a write to path replaces and its bytes; kMissing when it is to be created; kError
// for what durable_file.h says is refused.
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
    if (target.through_link && !owned_by_me(target.old)) return Found::kError;
    return found;
}

void sync_directory(std::string_view file) {
    const CPath dir(directory_of(file));
    const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Where the system allows it: some file systems cannot flush a directory.
    if (fd.get() < 0) return;
    [[maybe_unused]] const bool synced = ::fsync(fd.get()) == 0;
}

std::string directory_with_slash(std::string_view file) {
    std::string dir(directory_of(file));
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string temporary_path(const std::string& dir, std::string_view file) {
    // Only the start of a long name: the temporary name must fit where the name fits.
    return dir + "." + std::string(text::cut_utf8(base_of(file), kTempStem)) +
           temporary_suffix(static_cast<std::uint64_t>(::getpid()));
}

// An unnamed file is given a name through /proc; without it, only by a process that may read
// any file.
bool can_link_unnamed_files() {
    static const bool can = ::access("/proc/self/fd", F_OK) == 0 || ::geteuid() == 0;
    return can;
}

// A file being written: unnamed (O_TMPFILE) where the file system makes one, so that a writer
// killed before it is done leaves nothing; else under a hidden temporary name.
class Temporary {
  public:
    Temporary(std::string_view file, mode_t mode) : dir_(directory_with_slash(file)) {
#ifdef O_TMPFILE
        if (can_link_unnamed_files())
            fd_.reset(::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd_.get() >= 0) return;
#endif
        for (int attempt = 0; attempt < 100 && fd_.get() < 0; ++attempt) {
            name_ = temporary_path(dir_, file);
            fd_.reset(
                ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (fd_.get() < 0 && errno != EEXIST) break;
        }
        if (fd_.get() < 0) name_.clear();
    }
    ~Temporary() {
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const {
        return fd_.get();
    }

    // Puts the file at path: over what is there when replace, else only where nothing is.
    bool publish(const std::string& path, bool replace) {
        if (name_.empty() && !replace) return link_unnamed(path);
        if (name_.empty() && !name_unnamed(path)) return false;
        const bool done = replace ? ::rename(name_.c_str(), path.c_str()) == 0 : move_to(path);
        if (done) name_.clear();
        return done;
    }

  private:
    // Only where nothing is; a file system that cannot rename so can still link.
    bool move_to(const std::string& path) const {
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        return ::link(name_.c_str(), path.c_str()) == 0 && ::unlink(name_.c_str()) == 0;
    }
    bool link_unnamed(const std::string& path) const {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
        if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        return errno != EEXIST &&
               ::linkat(fd_.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
    }
    // A name of its own first, since a link never replaces what is there.
    bool name_unnamed(std::string_view file) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporary_path(dir_, file);
            if (link_unnamed(name)) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    std::string dir_;
    std::string name_;  // empty while unnamed
    Fd fd_;
};

// The bytes, flushed, in a temporary file that has the old file's owner and permission bits
// (a new file gets 0666 less the umask, as any created file, or 0600 when private), put at
// the target's path; then the directory is flushed where the system allows. Any failure
// leaves the target as it was and no temporary file.
bool write_file(const std::string& path, std::string_view bytes, const struct stat* old,
                bool replace, bool private_file, Identity* written = nullptr) {
    // A replacement starts private and takes the old file's bits below.
    Temporary temp(path, old || private_file ? 0600 : 0666);
    if (temp.fd() < 0) return false;
    bool ok = write_all(temp.fd(), bytes);
    if (ok && old) {
        struct stat st {};
        if (::fstat(temp.fd(), &st) == 0 &&
            (st.st_uid != old->st_uid || st.st_gid != old->st_gid)) {
            // Only where allowed; a (void) cast does not quiet a fortified glibc's warning.
            [[maybe_unused]] const bool given_back =
                ::fchown(temp.fd(), old->st_uid, old->st_gid) == 0;
        }
        ok = ::fchmod(temp.fd(), private_file ? 0600 : old->st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(temp.fd()) == 0 && temp.publish(path, replace);
    if (!ok) return false;
    // The identity of what was put there (which changed its ctime), even should someone else
    // replace the file right now.
    struct stat st {};
    if (written) *written = ::fstat(temp.fd(), &st) == 0 ? identity_of(st) : Identity{};
    sync_directory(path);
    return true;
}

bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written,
                  WriteRule rule) {
    return write_file(target.path, bytes, target.existed ? &target.old : nullptr, true,
                      rule.private_file, &written);
}

}  // namespace

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

Found stat(std::string_view path, Identity& id) {
    if (!usable_path(path)) return Found::kMissing;
    const CPath p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? Found::kMissing : Found::kError;
    if (!S_ISREG(st.st_mode)) return Found::kError;
    id = identity_of(st);
    return Found::kFile;
}

Found read(std::string_view path, Identity& id, const Pieces& pieces) {
    if (!usable_path(path)) return Found::kMissing;
    const CPath p(path);
    return load_regular(p.c_str(), true, id, pieces);
}

Found read_owned(std::string_view path, Identity& id, const Pieces& pieces, bool& own) {
    if (!usable_path(path)) return Found::kMissing;
    const CPath p(path);
    struct stat st {};
    const Found found = load_regular(p.c_str(), true, id, pieces, &st);
    own = found == Found::kFile && owned_by_me(st);
    return found;
}

Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                  Identity& written, WriteRule rule) {
    return rewrite_with<WriteTarget, open_for_write, replace_file>(path, change, updated, written,
                                                                   rule);
}

bool create(std::string_view path, std::string_view bytes) {
    if (!usable_path(path)) return false;
    return write_file(std::string(path), bytes, nullptr, false, false);
}

bool can_create_files_in(std::string_view directory) {
    if (!usable_path(directory)) return false;
    const std::string name = temporary_path(std::string(directory) + "/", "zephalin-probe");
    const Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return false;
    // Replacing a file removes a name too, so a directory that forbids that will not do.
    return ::unlink(name.c_str()) == 0;
}

std::size_t remove_stale_temporaries(std::string_view directory, std::int64_t min_age_ns) {
    if (!usable_path(directory)) return 0;
    const CPath dir(directory);
    DIR* stream = ::opendir(dir.c_str());
    if (!stream) return 0;
    const std::int64_t now = now_ns();
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (!is_temporary_name(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || !owned_by_me(st)) continue;
        if (now - ns_of(st.st_mtim) < min_age_ns) continue;
        if (::unlinkat(::dirfd(stream), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(stream);
    return removed;
}

}  // namespace zephalin::durable
