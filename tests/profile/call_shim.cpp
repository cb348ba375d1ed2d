// Preloaded into the fault tests: records the writes, flushes and renames of a file write in
// the order the process made them, so that a test can tell a write that a power loss could
// undo; and swaps a file for a symbolic link between the checks before an open and the open
// itself, as someone racing the program could. Idle until a test arms it (call_shim.h).
#include "tests/profile/call_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using zephalin::calls::Call;
using zephalin::calls::Kind;

constexpr std::size_t kMaxCalls = 256;
Call g_calls[kMaxCalls];
std::size_t g_count = 0;
bool g_recording = false;
bool g_refuse_unnamed = false;
std::string g_swap_path;
std::string g_swap_text;
int g_swaps = 0;

template <class F>
F* real(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

void add(Kind kind, const struct stat& st, const char* path = "") {
    if (g_count == kMaxCalls) return;
    Call& call = g_calls[g_count++];
    call.kind = kind;
    call.device = st.st_dev;
    call.inode = st.st_ino;
    std::snprintf(call.path, sizeof call.path, "%s", path);
}

void fd_call(Kind kind, int fd) {
    struct stat st {};
    if (!g_recording || ::fstat(fd, &st) != 0) return;
    if (kind == Kind::kWrite && !S_ISREG(st.st_mode)) return;
    add(kind, st);
}

// What now stands at the path a rename or link named, after it succeeded.
int put(int result, int dir, const char* path) {
    struct stat st {};
    if (result == 0 && g_recording && ::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        add(Kind::kPut, st, path);
    }
    return result;
}

bool needs_mode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Before an open: false when it is to fail; at the armed path, once, whatever is there makes
// way for the link.
bool before_open(const char* path, int flags) {
    if ((flags & O_TMPFILE) == O_TMPFILE && g_refuse_unnamed) {
        errno = EOPNOTSUPP;
        return false;
    }
    if (!g_swap_path.empty() && g_swap_path == path) {
        g_swap_path.clear();
        ::unlink(path);
        if (::symlink(g_swap_text.c_str(), path) == 0) ++g_swaps;
    }
    return true;
}

}  // namespace

extern "C" {

void zephalin_calls_record(bool on) {
    g_count = 0;
    g_recording = on;
}

std::size_t zephalin_calls_recorded(const Call** calls) {
    *calls = g_calls;
    return g_count;
}

void zephalin_calls_swap_on_open(const char* path, const char* link_text) {
    g_swap_path = path;
    g_swap_text = link_text;
    g_swaps = 0;
}

int zephalin_calls_swaps() {
    return g_swaps;
}

void zephalin_calls_refuse_unnamed(bool refused) {
    g_refuse_unnamed = refused;
}

int fsync(int fd) {
    fd_call(Kind::kFlush, fd);
    static auto* const next = real<int(int)>("fsync");
    return next(fd);
}

int fdatasync(int fd) {
    fd_call(Kind::kFlush, fd);
    static auto* const next = real<int(int)>("fdatasync");
    return next(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    static auto* const next = real<ssize_t(int, const void*, size_t)>("write");
    const ssize_t n = next(fd, bytes, size);
    if (n > 0) fd_call(Kind::kWrite, fd);
    return n;
}

int rename(const char* from, const char* to) {
    static auto* const next = real<int(const char*, const char*)>("rename");
    return put(next(from, to), AT_FDCWD, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static auto* const next = real<int(int, const char*, int, const char*)>("renameat");
    return put(next(from_dir, from, to_dir, to), to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static auto* const next = real<int(int, const char*, int, const char*, unsigned)>("renameat2");
    return put(next(from_dir, from, to_dir, to, flags), to_dir, to);
}

int link(const char* from, const char* to) {
    static auto* const next = real<int(const char*, const char*)>("link");
    return put(next(from, to), AT_FDCWD, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static auto* const next = real<int(int, const char*, int, const char*, int)>("linkat");
    return put(next(from_dir, from, to_dir, to, flags), to_dir, to);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (needs_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (!before_open(path, flags)) return -1;
    static auto* const next = real<int(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

}  // extern "C"
