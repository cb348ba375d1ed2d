// The file services on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/profile/files.h"

namespace zephalin::profile {

namespace {

// An embedded NUL would end the path early in the system call, which would then act on a different
// file.
bool usable(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

}  // namespace

std::vector<std::string> list_matching_files(std::string_view directory, std::string_view pattern) {
    std::vector<std::string> names;
    if (directory.find('\0') != std::string_view::npos) return names;
    const std::string dir = directory.empty() ? std::string(".") : std::string(directory);
    DIR* stream = ::opendir(dir.c_str());
    if (!stream) return names;
    const int dir_fd = ::dirfd(stream);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') continue;
        if (!wildcard_match(pattern, name)) continue;
        bool regular = entry->d_type == DT_REG;
        // A link's own type says nothing of its target, and some file systems report no type. Flag
        // 0 makes fstatat follow links, and dir_fd lets the bare name be resolved without joining
        // a path.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

bool delete_regular_file(std::string_view path) {
    if (!usable(path)) return false;
    const std::string p(path);
    struct stat st {};
    // ENOTDIR means that a parent in the path is no directory, so nothing can be there; other
    // errors, such as a denied search, count as failure.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISREG(st.st_mode)) {
        // A link goes only when it leads to a regular file.
        struct stat target {};
        // A dangling link fails the stat and is therefore kept, with false returned.
        if (!S_ISLNK(st.st_mode) || ::stat(p.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
            return false;
        }
    }
    // ENOENT here means that the file vanished after the check, which is the wanted outcome.
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return false;
    // Looks again, since something new may have appeared at the path meanwhile.
    return ::lstat(p.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool regular_file_exists(std::string_view path) {
    if (!usable(path)) return false;
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zephalin::profile
