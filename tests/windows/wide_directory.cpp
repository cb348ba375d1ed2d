/*
 * Creates a uniquely named directory under the user's temporary path and later deletes it with
 * everything inside, depth first.
 */
#include "tests/windows/wide_directory.h"

namespace zephalin::testing {

// CreateDirectoryW fails if the name exists, so a leftover directory just leads to the next
// attempt number; path_ is set only on success, which ends the loop.
WideDirectory::WideDirectory(std::wstring_view stem) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    for (unsigned attempt = 0; path_.empty(); ++attempt) {
        const std::wstring candidate = std::wstring(temp) + std::wstring(stem) +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
}

void WideDirectory::remove(const std::wstring& directory) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = directory + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        // An open search handle would keep the directory in use and hinder its removal.
        FindClose(find);
    }
    RemoveDirectoryW(directory.c_str());
}

}  // namespace zephalin::testing
