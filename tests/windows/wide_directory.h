// A fresh directory whose name is not ASCII, removed with its content afterwards, for the
// tests of the Windows file layer's UTF-8 paths.
#pragma once

#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/unicode.h"

namespace zephalin::testing {

class WideDirectory {
  public:
    // stem: the name's start, before the process id that keeps parallel runs apart.
    explicit WideDirectory(std::wstring_view stem);
    ~WideDirectory() { remove(path_); }
    WideDirectory(const WideDirectory&) = delete;
    WideDirectory& operator=(const WideDirectory&) = delete;

    std::wstring file(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }
    std::string utf8() const { return platform::win32::to_utf8(path_); }
    std::string utf8(std::wstring_view name) const { return platform::win32::to_utf8(file(name)); }

    void make_file(std::wstring_view name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        const HANDLE handle = CreateFileW(file(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, attributes, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        CloseHandle(handle);
    }
    void make_directory(std::wstring_view name) const {
        ASSERT_TRUE(CreateDirectoryW(file(name).c_str(), nullptr));
    }

  private:
    static void remove(const std::wstring& directory);

    std::wstring path_;
};

}  // namespace zephalin::testing
