// The profile engine's file layer on Windows. Paths are UTF-8 (text that is not valid UTF-8
// is taken in the ANSI code page). A file's identity is its size, last-write and creation
// times, as one GetFileAttributesExW gives them; a file replaced by rename has a new creation
// time.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "platform/profile/atomic_rewrite.h"
#include "platform/profile/file_system.h"

namespace zephalin::profile {

namespace {

// FILETIME counts 100 ns from 1601; nanoseconds from 1970 fit an int64 for centuries.
constexpr std::int64_t kFileTimeAt1970 = 116'444'736'000'000'000;

// One second after the start of 1970 is 10'000'000 ticks past the constant, which gives
// 1'000'000'000 ns.
std::int64_t ns_of(const FILETIME& ft) {
    const std::uint64_t t =
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (static_cast<std::int64_t>(t) - kFileTimeAt1970) * 100;
}

Identity identity_of(DWORD size_high, DWORD size_low, const FILETIME& write_time,
                     const FILETIME& creation_time) {
    Identity id;
    id.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
    id.modified_ns = ns_of(write_time);
    id.changed_ns = ns_of(creation_time);
    // A write time on a whole second suggests a file system that keeps no finer times; a 100 ns
    // clock lands there once in ten million ticks.
    id.coarse = id.modified_ns % 1'000'000'000 == 0;
    return id;
}

// This overload and the next pass on the same four fields, so an identity taken from an open
// handle can be compared with one taken by path.
Identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return identity_of(info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
                       info.ftCreationTime);
}

Identity identity_of(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return identity_of(data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
                       data.ftCreationTime);
}

// A NUL-terminated UTF-16 copy of a path, on the stack when it is short.
class WPath {
  public:
    explicit WPath(std::string_view path) {
        // Without MB_ERR_INVALID_CHARS bad bytes would turn into replacement characters, and the
        // ANSI attempt would not be reached.
        if (convert(path, CP_UTF8, MB_ERR_INVALID_CHARS)) return;
        convert(path, CP_ACP, 0);
    }
    // p_ may point into the object's own small_, so a copied pointer would refer to the other
    // object's buffer.
    WPath(const WPath&) = delete;
    WPath& operator=(const WPath&) = delete;
    const wchar_t* c_str() const { return p_; }
    std::wstring str() const { return std::wstring(p_); }

  private:
    bool convert(std::string_view path, UINT code_page, DWORD flags) {
        const int in = static_cast<int>(path.size());
        // Given an explicit length, the call writes no terminator; one unit is held back for it,
        // so up to 511 fit here.
        int n = MultiByteToWideChar(code_page, flags, path.data(), in, small_,
                                    static_cast<int>(std::size(small_)) - 1);
        if (n > 0) {
            small_[n] = L'\0';
            p_ = small_;
            return true;
        }
        // Zero above means either too long or not convertible. Asked for the size alone, the call
        // gives a count for the first and zero again for the second, as for an empty path.
        n = MultiByteToWideChar(code_page, flags, path.data(), in, nullptr, 0);
        if (n <= 0) {
            small_[0] = L'\0';
            p_ = small_;
            return false;
        }
        big_.assign(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(code_page, flags, path.data(), in, big_.data(), n);
        p_ = big_.c_str();
        return true;
    }

    wchar_t small_[512];
    std::wstring big_;
    const wchar_t* p_ = small_;
};

// Sole owner of a file handle. The empty state is INVALID_HANDLE_VALUE, which is what CreateFileW
// returns on failure, not null.
class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_;
};

// A missing directory counts as a missing file. Other failures, such as denied access, must stay
// errors, or an existing file would pass for an absent one.
bool missing_error(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Sharing all three kinds of access lets other programs write, rename or delete the file while it
// is being read.
Handle open_read(const wchar_t* path) {
    return Handle(CreateFileW(path, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Only a file on disk is read: not a device, a pipe or a console.
Found load_wide(const wchar_t* path, Identity& id, const Pieces& pieces, DWORD* attributes) {
    // Asked before the open, since opening a device can already have an effect. If the query
    // itself fails, the open below decides between missing and error.
    const DWORD kind = GetFileAttributesW(path);
    if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DEVICE)) return Found::kError;
    const Handle h = open_read(path);
    if (!h.valid()) return missing_error(GetLastError()) ? Found::kMissing : Found::kError;
    BY_HANDLE_FILE_INFORMATION info{};
    // The identity is taken before the content: a write during the reading then leaves an older
    // time in id, and a later stat shows the difference.
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Found::kError;
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        // Earlier pieces have already been handed over by now, so on kError the caller must
        // discard them; id is left as it was.
        if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return Found::kError;
        if (n == 0) break;
        // A piece can end in the middle of a line or character, and its bytes last only until the
        // next read overwrites the buffer.
        pieces(std::string_view(buffer, n));
    }
    id = identity_of(info);
    if (attributes) *attributes = info.dwFileAttributes;
    return Found::kFile;
}

// Carries what open_for_write learned to replace_file; attributes mean something only when existed
// is true.
struct WriteTarget {
    std::wstring path;  // the final target
    bool existed = false;
    DWORD attributes = 0;
};

// A link is written through: its final target, as the system resolves it, is replaced.
Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes) {
    const WPath p(path);
    target.path = p.str();
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const Handle h = open_read(p.c_str());
        // A link whose target cannot be opened is an error even if the target is absent, so the
        // link is not replaced by a plain file.
        if (!h.valid()) return Found::kError;
        std::wstring final_path(1024, L'\0');
        DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(),
                                            static_cast<DWORD>(final_path.size()), 0);
        // A result that fits excludes the terminator, while one that does not is the size needed:
        // 1500 for a buffer of 1024 leads to a second call with 1501.
        if (n >= final_path.size()) {
            final_path.resize(n + 1);
            n = GetFinalPathNameByHandleW(h.get(), final_path.data(),
                                          static_cast<DWORD>(final_path.size()), 0);
        }
        if (n == 0 || n >= final_path.size()) return Found::kError;
        final_path.resize(n);
        target.path = std::move(final_path);
    }
    Identity ignored;
    bytes.clear();
    // A missing file leaves bytes empty and existed false, and replace_file then creates it.
    const Found found = load_wide(
        target.path.c_str(), ignored, [&](std::string_view piece) { bytes += piece; },
        &target.attributes);
    target.existed = found == Found::kFile;
    // A read-only file is not written, as the Windows profile services do not write it.
    if (target.existed && (target.attributes & FILE_ATTRIBUTE_READONLY)) return Found::kError;
    return found;
}

bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written) {
    const std::size_t sep = target.path.find_last_of(L"\\/");
    const std::wstring dir =
        sep == std::wstring::npos ? std::wstring() : target.path.substr(0, sep + 1);
    const std::wstring base = sep == std::wstring::npos ? target.path : target.path.substr(sep + 1);
    std::wstring temp;
    Handle h;
    for (int attempt = 0; attempt < 100 && !h.valid(); ++attempt) {
        const std::string suffix = random_suffix(GetCurrentProcessId());
        std::wstring stem = base.substr(0, kTempStem);
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() < 0xDC00) stem.pop_back();
        temp = dir;
        temp += L'.';
        temp += stem;
        temp.append(kTempMark.begin(), kTempMark.end());
        temp.append(suffix.begin(), suffix.end());
        h.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!h.valid()) return false;
    bool ok = true;
    std::string_view rest = bytes;
    while (ok && !rest.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
        DWORD n = 0;
        ok = WriteFile(h.get(), rest.data(), chunk, &n, nullptr) && n > 0;
        if (ok) rest.remove_prefix(n);
    }
    ok = ok && FlushFileBuffers(h.get());
    h.reset();
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (ok && target.existed && (target.attributes & kKept)) {
        ok = SetFileAttributesW(temp.c_str(), target.attributes & kKept);
    }
    ok = ok && MoveFileExW(temp.c_str(), target.path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    written = GetFileAttributesExW(target.path.c_str(), GetFileExInfoStandard, &data)
                  ? identity_of(data)
                  : Identity{};
    return true;
}

class Win32Files final : public AtomicRewrite<WriteTarget, open_for_write, replace_file> {
  public:
    // On the same scale as modified_ns and changed_ns, so the values can be subtracted directly.
    std::int64_t now_ns() override {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        return ns_of(ft);
    }

    Found stat(std::string_view path, Identity& id) override {
        if (!usable_path(path)) return Found::kMissing;
        const WPath p(path);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
            return missing_error(GetLastError()) ? Found::kMissing : Found::kError;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Found::kError;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link: what counts is its target's state, which only a handle gives.
            const Handle h = open_read(p.c_str());
            BY_HANDLE_FILE_INFORMATION info{};
            // The directory test is repeated because the first one saw the link's own attributes,
            // not its target's.
            if (!h.valid() || !GetFileInformationByHandle(h.get(), &info) ||
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                return Found::kError;
            }
            id = identity_of(info);
            return Found::kFile;
        }
        id = identity_of(data);
        return Found::kFile;
    }

    Found load(std::string_view path, Identity& id, const Pieces& pieces) override {
        if (!usable_path(path)) return Found::kMissing;
        const WPath p(path);
        // The open follows links, so id describes the target, as it does in stat.
        return load_wide(p.c_str(), id, pieces, nullptr);
    }
};

}  // namespace

FileSystem& system_files() {
    // Made on the first call, which C++ keeps to one thread, and kept until the program ends;
    // callers do not own it.
    static Win32Files files;
    return files;
}

}  // namespace zephalin::profile
