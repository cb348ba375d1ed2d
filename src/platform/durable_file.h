// How the program reads and writes its own files, with one set of rules for every caller: a
// file is read as one snapshot and only when it is a regular file; it is replaced whole and
// atomically (a temporary file in the same directory, flushed, then renamed; the directory
// flushed too) with its mode and owner kept; nothing ever waits on a FIFO or a device. One
// half per OS, chosen by CMake (posix/durable_file.cpp, win32/durable_file.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zephalin::durable {

// What tells one state of a file from another without reading it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // on the clock of now_ns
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

// Now, on the clock that file times come from, in ns.
std::int64_t now_ns();

// One system call: whether path is a regular file (through links), and its identity.
Found stat(std::string_view path, Identity& id);

// The identity of the regular file at path and all its bytes, in order, from one opening of
// it, in pieces of a size that keeps a huge file from being held whole.
Found read(std::string_view path, Identity& id, const Pieces& pieces);

// The whole of a small file, when it is a regular file that the user running the program owns
// (what only the user may have written), of at most max_bytes.
Found read_own(std::string_view path, std::string& bytes, std::size_t max_bytes);

struct WriteRule {
    bool private_file = false;  // readable by the user alone (0600), whatever it was before
};

// Replaces the file that a write to path goes to atomically by what change makes of its
// bytes; nothing is written when change refuses or gives the bytes of an existing file
// unchanged. Refused, as for a read-only file: what is not a regular file; a file its owner
// may not write (whoever runs the program, root too); a write through a symbolic link unless
// every link, the directory that holds it and the final target belong to the user running the
// program (a planted link must not make the program write someone else's file), and a
// dangling link (it creates nothing). On Windows any reparse point is refused so. On
// kWritten, updated holds the bytes written and written their identity (empty when it could
// not be had).
Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                  Identity& written, WriteRule rule = {});

// Puts a file of these bytes at path, whole, only where nothing is (not even a dangling link);
// false when something is there or the write fails, and nothing is left behind then.
bool create(std::string_view path, std::string_view bytes);

// Whether a file can be made in directory and removed again, found out by doing it.
bool can_create_files_in(std::string_view directory);

// Removes the temporary files that writers killed before they were done left in directory:
// regular files of the user running the program, named as temporary files are, last
// modified at least min_age_ns ago. How many went.
std::size_t remove_stale_temporaries(std::string_view directory, std::int64_t min_age_ns);

// A file's temporary file beside it is named "." + the start of its name, kTempStem bytes at
// most (never cut inside a UTF-8 sequence), + kTempMark + kTempSuffix random letters and digits.
inline constexpr std::size_t kTempStem = 64;
inline constexpr std::string_view kTempMark = ".tmp-";
inline constexpr std::size_t kTempSuffix = 10;

constexpr std::size_t temp_name_length(std::size_t name_length) {
    return 1 + std::min(name_length, kTempStem) + kTempMark.size() + kTempSuffix;
}

// What follows the stem: kTempMark and the random part, new on every call.
std::string temporary_suffix(std::uint64_t process_id);
bool is_temporary_name(std::string_view name);

inline bool usable_path(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

}  // namespace zephalin::durable
