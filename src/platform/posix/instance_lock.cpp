#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace zephalin::platform {

// A link or a FIFO planted at the name is never followed or waited on.
InstanceLock::InstanceLock(std::string_view directory, char separator) : file_(-1) {
    std::string path(directory);
    path += separator;
    path += kLockFile;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return;
    }
    file_ = fd;
    held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
    taken_ = !held_ && errno == EWOULDBLOCK;
}

InstanceLock::~InstanceLock() {
    if (file_ >= 0) close(static_cast<int>(file_));
}

std::uintptr_t InstanceLock::holder_window() const {
    if (file_ < 0) return 0;
    std::array<char, 32> text{};
    const ssize_t length = pread(static_cast<int>(file_), text.data(), text.size(), 0);
    if (length <= 0) return 0;
    return window_handle_in({text.data(), static_cast<std::size_t>(length)});
}

void InstanceLock::publish_window(std::uintptr_t window) {
    if (!held_) return;
    const std::string text = std::to_string(window) + "\n";
    const int fd = static_cast<int>(file_);
    // Written over the old text and then cut, so that a reader never finds the file empty.
    if (pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
    [[maybe_unused]] const int cut = ftruncate(fd, static_cast<off_t>(text.size()));
}

}  // namespace zephalin::platform
