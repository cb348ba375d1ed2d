// The durable file layer on Windows. Paths are UTF-8 (text that is not valid UTF-8 is taken
// in the ANSI code page). A file's identity is its size, last-write and creation times, as one
// GetFileAttributesExW gives them; a file replaced by rename has a new creation time.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "platform/durable_file.h"
#include "platform/durable_half.h"

namespace zephalin::durable {

namespace {

// FILETIME counts 100 ns from 1601; nanoseconds from 1970 fit an int64 for centuries.
constexpr std::int64_t kFileTimeAt1970 = 116'444'736'000'000'000;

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
    id.coarse = id.modified_ns % 1'000'000'000 == 0;
    return id;
}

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
        if (convert(path, CP_UTF8, MB_ERR_INVALID_CHARS)) return;
        convert(path, CP_ACP, 0);
    }
    WPath(const WPath&) = delete;
    WPath& operator=(const WPath&) = delete;
    const wchar_t* c_str() const { return p_; }
    std::wstring str() const { return std::wstring(p_); }

  private:
    bool convert(std::string_view path, UINT code_page, DWORD flags) {
        const int in = static_cast<int>(path.size());
        int n = MultiByteToWideChar(code_page, flags, path.data(), in, small_,
                                    static_cast<int>(std::size(small_)) - 1);
        if (n > 0) {
            small_[n] = L'\0';
            p_ = small_;
            return true;
        }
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

bool missing_error(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

Handle open_read(const wchar_t* path) {
    return Handle(CreateFileW(path, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Only a file on disk is read: not a device, a pipe or a console.
Found load_wide(const wchar_t* path, Identity& id, const Pieces& pieces, DWORD* attributes) {
    const DWORD kind = GetFileAttributesW(path);
    if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DEVICE)) return Found::kError;
    const Handle h = open_read(path);
    if (!h.valid()) return missing_error(GetLastError()) ? Found::kMissing : Found::kError;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Found::kError;
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return Found::kError;
        if (n == 0) break;
        pieces(std::string_view(buffer, n));
    }
    id = identity_of(info);
    if (attributes) *attributes = info.dwFileAttributes;
    return Found::kFile;
}

struct WriteTarget {
    std::wstring path;  // the final target
    bool existed = false;
    DWORD attributes = 0;
};

// A reparse point (a symbolic link, a junction) is refused, as a link of another user's is on
// POSIX: who planted it cannot be told from here, so it never chooses what is written.
Found open_for_write(std::string_view path, WriteTarget& target, std::string& bytes) {
    const WPath p(path);
    target.path = p.str();
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Found::kError;
    Identity ignored;
    bytes.clear();
    const Found found = load_wide(
        target.path.c_str(), ignored, [&](std::string_view piece) { bytes += piece; },
        &target.attributes);
    target.existed = found == Found::kFile;
    // A read-only file is not written, as the Windows profile services do not write it.
    if (target.existed && (target.attributes & FILE_ATTRIBUTE_READONLY)) return Found::kError;
    return found;
}

std::wstring directory_part(const std::wstring& path) {
    const std::size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

// A hidden name beside the file at path: the start of its name, whole UTF-16 characters only,
// so that the name fits where the file's own fits.
std::wstring temporary_path(const std::wstring& path) {
    const std::wstring dir = directory_part(path);
    std::wstring stem = path.substr(dir.size(), kTempStem);
    if (!stem.empty() && stem.back() >= 0xD800 && stem.back() < 0xDC00) stem.pop_back();
    const std::string suffix = temporary_suffix(GetCurrentProcessId());
    std::wstring temp = dir;
    temp += L'.';
    temp += stem;
    temp.append(suffix.begin(), suffix.end());
    return temp;
}

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data(), chunk, &n, nullptr) || n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// The bytes, flushed, in a hidden temporary file beside path with the attributes kept, then
// moved to path with write-through: over what is there when replace, else only where nothing
// is. Any failure removes the temporary file and leaves path as it was.
bool write_file(const std::wstring& path, std::string_view bytes, DWORD kept_attributes,
                bool replace) {
    std::wstring temp;
    Handle h;
    for (int attempt = 0; attempt < 100 && !h.valid(); ++attempt) {
        temp = temporary_path(path);
        h.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!h.valid()) return false;
    bool ok = write_all(h.get(), bytes) && FlushFileBuffers(h.get());
    h.reset();
    if (ok && kept_attributes) ok = SetFileAttributesW(temp.c_str(), kept_attributes);
    const DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    ok = ok && MoveFileExW(temp.c_str(), path.c_str(), how);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

bool replace_file(const WriteTarget& target, std::string_view bytes, Identity& written, WriteRule) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (!write_file(target.path, bytes, target.existed ? target.attributes & kKept : 0, true))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    written = GetFileAttributesExW(target.path.c_str(), GetFileExInfoStandard, &data)
                  ? identity_of(data)
                  : Identity{};
    return true;
}

std::string utf8_of(const wchar_t* name) {
    char utf8[4 * MAX_PATH];
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
    return n > 0 ? std::string(utf8, static_cast<std::size_t>(n - 1)) : std::string();
}

std::int64_t file_age_ns(const WIN32_FIND_DATAW& found, std::int64_t now) {
    return now - ns_of(found.ftLastWriteTime);
}

}  // namespace

std::int64_t now_ns() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ns_of(ft);
}

Found stat(std::string_view path, Identity& id) {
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

Found read(std::string_view path, Identity& id, const Pieces& pieces) {
    if (!usable_path(path)) return Found::kMissing;
    const WPath p(path);
    return load_wide(p.c_str(), id, pieces, nullptr);
}

// A file's owner is not asked for: the data directory is the user's own, by its ACL.
Found read_owned(std::string_view path, Identity& id, const Pieces& pieces, bool& own) {
    own = true;
    return read(path, id, pieces);
}

Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                  Identity& written, WriteRule rule) {
    return rewrite_with<WriteTarget, open_for_write, replace_file>(path, change, updated, written,
                                                                   rule);
}

bool create(std::string_view path, std::string_view bytes) {
    if (!usable_path(path)) return false;
    return write_file(WPath(path).str(), bytes, 0, false);
}

bool can_create_files_in(std::string_view directory) {
    if (!usable_path(directory)) return false;
    std::wstring dir = WPath(directory).str();
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    const std::wstring probe = temporary_path(dir + L"zephalin-probe");
    Handle h(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    h.reset();
    // Replacing a file removes a name too, so a folder that forbids that will not do.
    return DeleteFileW(probe.c_str()) != 0;
}

std::size_t remove_stale_temporaries(std::string_view directory, std::int64_t min_age_ns) {
    if (!usable_path(directory)) return 0;
    std::wstring dir = WPath(directory).str();
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW((dir + L".*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    const std::int64_t now = now_ns();
    std::size_t removed = 0;
    constexpr DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    do {
        if ((found.dwFileAttributes & kNotPlain) || !is_temporary_name(utf8_of(found.cFileName)))
            continue;
        if (file_age_ns(found, now) < min_age_ns) continue;
        if (DeleteFileW((dir + found.cFileName).c_str())) ++removed;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}

}  // namespace zephalin::durable
