/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, and checks or shortens byte strings.
 * The conversions share one template that measures first and then fills, with a small lambda
 * choosing the system call and code page. Failed conversions come back as empty strings, so a
 * caller cannot tell them from empty input.
 */
#include "platform/win32/unicode.h"

#include "platform/win32/win32_api.h"

#include <limits>

namespace zephalin::platform::win32 {

namespace {

template <class Out, class In, class Convert>
Out convert(In in, Convert convert_chunk) {
    Out out;
    // The system calls take int lengths and treat a length of zero as an error.
    if (in.empty() || in.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return out;
    const int length = static_cast<int>(in.size());
    // With no output buffer the call only returns the size needed: the two UTF-8 bytes of "é" need
    // one wide unit. The explicit length keeps embedded NULs and adds no terminator.
    const int needed = convert_chunk(in.data(), length, nullptr, 0);
    if (needed <= 0) return out;
    out.resize(static_cast<std::size_t>(needed));
    out.resize(static_cast<std::size_t>(convert_chunk(in.data(), length, out.data(), needed)));
    return out;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    return convert<std::wstring>(utf8, [](const char* in, int n, wchar_t* out, int size) {
        return MultiByteToWideChar(CP_UTF8, 0, in, n, out, size);
    });
}

std::string to_utf8(std::wstring_view wide) {
    return convert<std::string>(wide, [](const wchar_t* in, int n, char* out, int size) {
        return WideCharToMultiByte(CP_UTF8, 0, in, n, out, size, nullptr, nullptr);
    });
}

bool is_valid_utf8(std::string_view bytes) {
    // Zero is also the call's failure result, so empty text is accepted before it.
    if (bytes.empty()) return true;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

std::string ansi_to_utf8(std::string_view ansi) {
    return to_utf8(convert<std::wstring>(ansi, [](const char* in, int n, wchar_t* out, int size) {
        return MultiByteToWideChar(CP_ACP, 0, in, n, out, size);
    }));
}

std::string_view cut_ansi(std::string_view ansi, std::size_t max_bytes) {
    if (ansi.size() <= max_bytes) return ansi;
    std::size_t end = 0;
    // Walks from the start because a trail byte can have the value of a lead byte. With a single
    // byte, then a double-byte character and a limit of 2, the cut falls after 1 byte.
    while (end < ansi.size()) {
        const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[end])) ? 2 : 1;
        if (end + step > max_bytes) break;
        end += step;
    }
    return ansi.substr(0, end);
}

}  // namespace zephalin::platform::win32
