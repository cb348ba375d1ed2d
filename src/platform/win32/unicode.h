// Text between the program (UTF-8) and the wide Win32 API (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace zephalin::platform::win32 {

// Invalid sequences become U+FFFD, so no text is ever refused.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

bool is_valid_utf8(std::string_view bytes);

// Bytes in the system's ANSI code page, as older profile files are written.
std::string ansi_to_utf8(std::string_view ansi);

// The longest start of `ansi` of at most max_bytes bytes that does not split a double-byte
// character of the ANSI code page.
std::string_view cut_ansi(std::string_view ansi, std::size_t max_bytes);

}  // namespace zephalin::platform::win32
