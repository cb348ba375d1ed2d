// Reads and writes single values of profile files by the text rules of text.h, with a cache of
// parsed files and atomic replacement of a file on every write.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/file_system.h"
#include "platform/profile/text.h"
#include "platform/profile_entry.h"

namespace zephalin::profile {

using Entry = platform::ProfileEntry;

// Parsed files are cached, but every read checks the cache against the file itself, so an edit
// made by hand is seen at once. Not thread-safe: use one Engine per thread, or lock around it.
class Engine {
  public:
    Engine();  // on the system's files
    explicit Engine(FileSystem& files);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The value, or `fallback` when the file, section or key is missing. Never creates a file.
    std::string read(std::string_view path, std::string_view section, std::string_view key,
                     std::string_view fallback, std::int32_t size);

    // The values of several keys of one section as one read of the file: all from the same
    // state of it, however often another program replaces it meanwhile.
    std::vector<std::string> read(std::string_view path, std::string_view section,
                                  std::span<const std::string> keys, std::string_view fallback,
                                  std::int32_t size);

    // Replaces the file atomically; false (and the file untouched) when that fails.
    // A symbolic link is written through: its final target is replaced (in the target's
    // directory); the link itself stays.
    bool write(std::string_view path, std::string_view section, std::string_view key,
               std::string_view value);

    // Every entry, in order, as one atomic replacement of the file: all of them, or none (the
    // file untouched, false) when any cannot be written or the replacement fails.
    bool write(std::string_view path, std::span<const Entry> entries);

    // How many files are cached now: at most kMaxCached, and a name table beside them; for
    // tests.
    std::size_t cached_files() const;
    static constexpr std::size_t kMaxCached = 4;

  private:
    struct Cached;
    const Cached* current(std::string_view path);
    static std::string value_in(const Cached* file, std::string_view section, std::string_view key,
                                std::string_view fallback, std::int32_t size);
    Cached* find(std::string_view path);
    void remember(std::unique_ptr<Cached> entry);
    void forget(std::string_view path);

    FileSystem& files_;
    std::vector<std::unique_ptr<Cached>> cache_;  // most recently used first
    std::unique_ptr<Cached> names_;               // the last name table read
};

}  // namespace zephalin::profile
