/*
 * Offers a text to up to three outlets in turn; one that fails passes the whole text on to the
 * next, even if part of it was already written.
 */
#include "platform/win32/console_text.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/unicode.h"

namespace zephalin::platform::win32 {

namespace {

bool write_all(HANDLE out, std::string_view bytes) {
    while (!bytes.empty()) {
        // The cap keeps the cast to DWORD lossless: 150000 bytes go out as 65536, 65536 and 18928
        // when each write takes its whole chunk.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
        DWORD written = 0;
        // A write of nothing counts as a failure, or the loop might never end.
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// A console wants UTF-16 for anything beyond ASCII.
bool write_to_parent_console(std::string_view text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // CONOUT$ names the console just attached, so it has to be opened between AttachConsole() and
    // FreeConsole().
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        const std::wstring wide = to_wide(text);
        DWORD count = 0;
        written = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &count,
                                nullptr) != 0;
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

}  // namespace

bool show_console_text(std::string_view text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && write_all(out, text)) return true;
    if (write_to_parent_console(text)) return true;
    return MessageBoxW(nullptr, to_wide(text).c_str(), L"Zephalin", MB_OK | MB_ICONINFORMATION) !=
           0;
}

}  // namespace zephalin::platform::win32
