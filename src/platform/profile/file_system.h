// What the profile engine asks of the system: a clock, a file's identity, its bytes, and its
// atomic replacement. One implementation per OS, chosen by CMake (posix_file_system.cpp,
// win32/file_system.cpp); tests put their own in front of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zephalin::profile {

// What tells one state of a file from another without reading it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // on the clock of FileSystem::now_ns
    std::int64_t changed_ns = 0;   // the change time on POSIX, the creation time on Windows
    bool coarse = false;           // the file system keeps its times in whole seconds
    bool operator==(const Identity&) const = default;
};

enum class Found { kFile, kMissing, kError };  // kError: there, but no readable regular file

enum class Rewritten { kWritten, kUnchanged, kFailed };

// Takes a file's bytes, piece after piece.
using Pieces = std::function<void(std::string_view piece)>;

// Given a file's bytes (empty when it is to be created), gives its new bytes in `updated`;
// false refuses the write.
using Change = std::function<bool(const std::string& old, std::string& updated)>;

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Now, on the clock that file times come from, in ns.
    virtual std::int64_t now_ns() = 0;
    // One system call: whether path is a regular file, and its identity.
    virtual Found stat(std::string_view path, Identity& id) = 0;
    // The identity of the regular file at path, and all its bytes, in order, in pieces of a
    // size that keeps a huge file from being held whole.
    virtual Found load(std::string_view path, Identity& id, const Pieces& pieces) = 0;
    // Replaces the file that a write to path goes to (through symbolic links) atomically by
    // what change makes of its bytes; nothing is written when change refuses or gives the
    // bytes of an existing file unchanged. On kWritten, updated holds the bytes written and
    // written their identity (empty when it could not be had).
    virtual Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                              Identity& written) = 0;
};

// The system's own files.
FileSystem& system_files();

inline bool usable_path(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

// A file's temporary file beside it is named "." + the start of its name, kTempStem characters
// at most, + kTempMark + kTempSuffix random letters and digits.
inline constexpr std::size_t kTempStem = 64;
inline constexpr std::string_view kTempMark = ".tmp-";
inline constexpr std::size_t kTempSuffix = 10;

constexpr std::size_t temp_name_length(std::size_t name_length) {
    return 1 + std::min(name_length, kTempStem) + kTempMark.size() + kTempSuffix;
}

// The random letters and digits for a temporary file's name, seeded anew in each process.
std::string random_suffix(std::uint64_t process_id);

}  // namespace zephalin::profile
