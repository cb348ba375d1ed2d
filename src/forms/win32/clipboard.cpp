#include "forms/win32/clipboard.h"

#include <cstring>

#include "platform/win32/unicode.h"

namespace zephalin::forms::win32 {

namespace {
// Another program may hold the clipboard for a moment (clipboard managers read every change);
// waiting a little longer than that would freeze the window.
constexpr int kOpenAttempts = 10;
constexpr DWORD kRetryMilliseconds = 10;
}  // namespace

bool Win32Clipboard::open() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(owner_)) return true;
        Sleep(kRetryMilliseconds);
    }
    return false;
}

void Win32Clipboard::Clear() {
    if (!open()) return;
    EmptyClipboard();
    CloseClipboard();
}

bool Win32Clipboard::SetText(std::string_view text) {
    const std::wstring wide = platform::win32::to_wide(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    void* locked = GlobalLock(memory);
    if (!locked) {
        // Unfilled memory on the clipboard would paste as garbage.
        GlobalFree(memory);
        return false;
    }
    std::memcpy(locked, wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!open()) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // On success the clipboard owns the memory.
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(memory);
    return placed;
}

}  // namespace zephalin::forms::win32
