#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/durable_file.h"

namespace zephalin::platform {

namespace {

// A link or a FIFO planted at the name is never followed or waited on.
constexpr int kLockFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// -1 unless a regular file stands at path.
int open_regular(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bound and never listened on: the name alone is the lock, the kernel frees it with the
// process, and no file in the directory can keep it from being taken. The directory's device
// and inode make it one name for every path that leads there.
int take_name(const std::string& directory, bool& taken) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) return -1;
    const std::string name =
        "zephalin-lock/" + std::to_string(status.st_dev) + "/" + std::to_string(status.st_ino);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: a NUL first
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    taken = errno == EADDRINUSE;
    close(fd);
    return -1;
}

// What stands at the lock file's name and cannot be locked and written (a directory, a FIFO, a
// link, a read-only file) is put out of the way when it is one's own: an empty directory is
// removed, anything else replaced at once by a new file. Only the holder of the name does this,
// so no other copy is starting on that file meanwhile.
bool replace_lock_file(const std::string& directory, const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || status.st_uid != geteuid()) return false;
    if (S_ISDIR(status.st_mode)) return rmdir(path.c_str()) == 0;
    // Named as the file layer names its temporary files, so that one left by a kill is swept.
    const std::string partial = directory + "/." + std::string(kLockFile) +
                                durable::temporary_suffix(static_cast<std::uint64_t>(getpid()));
    const int fd = open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    close(fd);
    if (rename(partial.c_str(), path.c_str()) == 0) return true;
    unlink(partial.c_str());
    return false;
}

}  // namespace

InstanceLock::InstanceLock(std::string_view directory, char separator) {
    const std::string folder(directory);
    path_ = folder + separator + std::string(kLockFile);
    const int name = take_name(folder, name_taken_);
    name_held_ = name >= 0;
    name_ = name;
    if (name_taken_) return;
    int fd = open_regular(path_, kLockFlags);
    if (fd < 0 && name_held_ && replace_lock_file(folder, path_))
        fd = open_regular(path_, kLockFlags);
    if (fd < 0) return;
    file_ = fd;
    file_held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
    file_taken_ = !file_held_ && errno == EWOULDBLOCK;
}

InstanceLock::~InstanceLock() {
    if (file_ >= 0) close(static_cast<int>(file_));
    if (name_ >= 0) close(static_cast<int>(name_));
}

// Where flock cannot lock (ENOLCK on a network file system) the held name still guards the file.
void InstanceLock::publish(std::uintptr_t window, std::string_view display) {
    if (file_ < 0 || taken()) return;
    std::string text = std::to_string(window) + "\n";
    text += display;
    text += '\n';
    const int fd = static_cast<int>(file_);
    // Written over the old text and then cut, so that a reader never finds the file empty.
    if (pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
    [[maybe_unused]] const int cut = ftruncate(fd, static_cast<off_t>(text.size()));
}

}  // namespace zephalin::platform
