// The file services of platform/profile/files.h on Windows: wide paths throughout, so a
// program directory with any characters in its name works.
#include "platform/win32/win32_api.h"

#include "platform/profile/files.h"
#include "platform/win32/unicode.h"

namespace zephalin::profile {

namespace {

// Only the listing skips all four kinds. Deleting and the existence test reject just directories
// and devices, so a hidden file is never listed but can still be deleted.
constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// The wide calls stop at the first NUL, so "a\0b" would otherwise act on the file "a".
bool usable(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

// Only the two not-found errors prove absence. Any other failure, such as denied access, returns
// false because something may still be there.
bool nothing_at(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::vector<std::string> list_matching_files(std::string_view directory, std::string_view pattern) {
    std::vector<std::string> names;
    if (directory.find('\0') != std::string_view::npos) return names;
    // An empty directory means the current one, which is searched as ".\*".
    std::wstring search = platform::win32::to_wide(directory.empty() ? "." : directory);
    if (search.back() != L'\\' && search.back() != L'/') search += L'\\';
    // Every name, matched here rather than by the system, which would also match the short
    // 8.3 aliases ("*.ini" finding "a.inix" through "A~1.INI").
    search += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // In a do-while, continue still runs the condition, so the search moves on. The entries
        // "." and ".." are directories and drop out here.
        if ((found.dwFileAttributes & kNotOrdinary) != 0) continue;
        std::string name = platform::win32::to_utf8(found.cFileName);
        if (wildcard_match(pattern, name)) names.push_back(std::move(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// True means that nothing is left at the path, so a file that was already missing counts as
// deleted.
bool delete_regular_file(std::string_view path) {
    if (!usable(path)) return false;
    const std::wstring wide = platform::win32::to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return nothing_at(wide);
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    // The result is ignored because the check below decides: if another process removed the file
    // first, that is still success, while a file that could not be deleted gives false.
    DeleteFileW(wide.c_str());
    return nothing_at(wide);
}

bool regular_file_exists(std::string_view path) {
    if (!usable(path)) return false;
    const DWORD attributes = GetFileAttributesW(platform::win32::to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace zephalin::profile
