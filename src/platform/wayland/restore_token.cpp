/*
 * Stores the token as text with a line end that reading strips again, and replaces the file by
 * renaming a finished temporary one over it.
 */
#include "platform/wayland/restore_token.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zephalin::wayland {

namespace {

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call is repeated, and a short write continues from done.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string read_restore_token(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string token((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

bool write_restore_token(const std::string& path, const std::string& token) {
    // Beside the target, because a rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    // mkstemp makes the file 0600 before a byte of the token is in it.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    const bool written = write_all(fd, token + "\n") && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The data is synced and closed before the rename, so the old token stays in place until the
    // new one is complete.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace zephalin::wayland
