#include "platform/instance_lock.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/win32/unicode.h"

namespace zephalin::platform {

namespace {

// The locked byte lies far beyond the handle written at the start, which stays readable.
constexpr DWORD kLockedOffsetHigh = 1;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// The directory's volume and file index: one name for every path that leads there.
std::wstring name_of(const std::string& directory) {
    const HANDLE folder = CreateFileW(win32::to_wide(directory).c_str(), 0, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(folder, &info) != 0;
    CloseHandle(folder);
    if (!known) return {};
    std::array<wchar_t, 64> name{};
    std::swprintf(name.data(), name.size(), L"Global\\Zephalin-lock-%08lx-%08lx%08lx",
                  info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    return name.data();
}

// A mutex that nobody waits on: its name alone is the lock, for every session, and no file in
// the directory can keep it from being taken. One that another user made is not ours to open.
HANDLE take_name(const std::string& directory, bool& taken) {
    const std::wstring name = name_of(directory);
    if (name.empty()) return nullptr;
    SetLastError(ERROR_SUCCESS);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS) return mutex;
    if (mutex) CloseHandle(mutex);
    taken = mutex || error == ERROR_ACCESS_DENIED;
    return nullptr;
}

HANDLE open_lock_file(const std::string& path) {
    const HANDLE file =
        CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    return file;
}

}  // namespace

InstanceLock::InstanceLock(std::string_view directory, char separator) {
    const std::string folder(directory);
    path_ = folder + separator + std::string(kLockFile);
    const HANDLE name = take_name(folder, name_taken_);
    name_held_ = name != nullptr;
    if (name) name_ = reinterpret_cast<std::intptr_t>(name);
    if (name_taken_) return;
    HANDLE file = open_lock_file(path_);
    // An empty directory in its place is put out of the way, by the name's holder alone.
    if (!file && name_held_ && RemoveDirectoryW(win32::to_wide(path_).c_str()))
        file = open_lock_file(path_);
    if (!file) return;
    file_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED where = at(kLockedOffsetHigh);
    file_held_ =
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
    file_taken_ = !file_held_ && GetLastError() == ERROR_LOCK_VIOLATION;
}

InstanceLock::~InstanceLock() {
    if (file_ != -1) CloseHandle(handle_of(file_));
    if (name_ != -1) CloseHandle(handle_of(name_));
}

void InstanceLock::publish(std::uintptr_t window, std::string_view display) {
    if (file_ == -1 || taken()) return;
    std::string text = std::to_string(window) + "\n";
    text += display;
    text += '\n';
    const HANDLE file = handle_of(file_);
    // Written over the old text and then cut, so that a reader never finds the file empty.
    DWORD written = 0;
    OVERLAPPED start = at(0);
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &start)) return;
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(text.size());
    if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}

}  // namespace zephalin::platform
