// Preloaded into the program under test: flock fails as on a file system that has no locks
// (ENOLCK), and with ZEPHALIN_E2E_NO_LOCK_NAME set, naming a local socket fails too, as in a
// sandbox that forbids it.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

extern "C" int flock(int, int) {
    errno = ENOLCK;
    return -1;
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
    if (address->sa_family == AF_UNIX && std::getenv("ZEPHALIN_E2E_NO_LOCK_NAME")) {
        errno = EPERM;
        return -1;
    }
    using Bind = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
    return real(fd, address, length);
}
