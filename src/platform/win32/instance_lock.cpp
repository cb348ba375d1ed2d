/*
 * Lets one copy of the program hold a lock in a directory and tell later copies which window it
 * has. The constructor opens the lock file and tries for the lock without waiting, and the open
 * handle then carries the lock until the destructor closes it. The holder writes its window number
 * at the start of the file, where a copy that was refused can read it.
 */
#include "platform/instance_lock.h"

#include <windows.h>

#include <array>
#include <string>

#include "platform/win32/unicode.h"

namespace zephalin::platform {

namespace {

// The locked byte lies far beyond the handle written at the start, which stays readable.
constexpr DWORD kLockedOffsetHigh = 1;

HANDLE handle_of(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

// The handle is opened for synchronous use, so this structure only supplies the file offset. A
// high part of 1 means byte 4294967296, and 0 means the start.
OVERLAPPED at(DWORD offset_high) {
    OVERLAPPED where{};
    where.OffsetHigh = offset_high;
    return where;
}

}  // namespace

InstanceLock::InstanceLock(std::string_view directory, char separator) : file_(-1) {
    std::string path(directory);
    path += separator;
    path += kLockFile;
    // Full sharing lets later copies open the file while it is held, and OPEN_ALWAYS keeps the
    // text already in it.
    const HANDLE file = CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return;
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED where = at(kLockedOffsetHigh);
    held_ =
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
    // Only a lock violation shows that another handle has the lock. After any other failure both
    // flags are false.
    taken_ = !held_ && GetLastError() == ERROR_LOCK_VIOLATION;
}

InstanceLock::~InstanceLock() {
    if (file_ != -1) CloseHandle(handle_of(file_));
}

std::uintptr_t InstanceLock::holder_window() const {
    if (file_ == -1) return 0;
    // A 64-bit number has at most 20 digits, so it fits with its newline.
    std::array<char, 32> text{};
    DWORD length = 0;
    OVERLAPPED start = at(0);
    if (!ReadFile(handle_of(file_), text.data(), static_cast<DWORD>(text.size()), &length,
                  &start) ||
        length == 0)
        return 0;
    return window_handle_in({text.data(), length});
}

void InstanceLock::publish_window(std::uintptr_t window) {
    if (!held_) return;
    // The newline separates the new number from leftovers: "12\n" over "34567\n" briefly reads
    // "12\n67\n".
    const std::string text = std::to_string(window) + "\n";
    const HANDLE file = handle_of(file_);
    // Written over the old text and then cut, so that a reader never finds the file empty.
    DWORD written = 0;
    OVERLAPPED start = at(0);
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &start)) return;
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(text.size());
    // SetEndOfFile cuts at the file pointer, so the pointer is first placed right after the new
    // text.
    if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}

}  // namespace zephalin::platform
