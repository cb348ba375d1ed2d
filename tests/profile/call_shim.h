// What the shim preloaded into the fault tests (call_shim.cpp) sees of the C library's calls,
// and the names the tests find its controls by.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zephalin::calls {

enum class Kind : int {
    kWrite,  // bytes written to a regular file
    kFlush,  // fsync or fdatasync of a file or a directory
    kPut,    // a rename or link that put a file at a path
};

struct Call {
    Kind kind;
    std::uint64_t device;  // of the file written or flushed, or of the file put at path
    std::uint64_t inode;
    char path[4096];  // kPut: where, as the call named it
};

// void (bool on): starts recording afresh, or stops.
inline constexpr const char* kRecord = "zephalin_calls_record";
// std::size_t (const Call** calls): the calls recorded so far.
inline constexpr const char* kRecorded = "zephalin_calls_recorded";
// void (const char* path, const char* link_text): the next open of exactly path first puts a
// symbolic link with that text in the place of whatever is there.
inline constexpr const char* kSwapOnOpen = "zephalin_calls_swap_on_open";
// int (): how many links the opens put in place.
inline constexpr const char* kSwaps = "zephalin_calls_swaps";
// void (bool refused): opens of unnamed files (O_TMPFILE) fail, as where a file system has none.
inline constexpr const char* kRefuseUnnamed = "zephalin_calls_refuse_unnamed";

}  // namespace zephalin::calls
