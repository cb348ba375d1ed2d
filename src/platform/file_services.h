// The files every product keeps the same way: profile files through the profile engine, the
// files of a directory, and the program's data directory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_directory.h"
#include "platform/profile_entry.h"

namespace zephalin::platform {

class FileServices {
  public:
    // What a read of size bytes gives of a value read whole, where a system reads values its own
    // way; without one, values are UTF-8 cut at a character.
    using ValueReading = std::string (*)(std::string whole, std::int32_t size);

    // Chooses the data directory among places, and again when it can no longer be written.
    explicit FileServices(DataPlaces places, ValueReading reading = nullptr);
    // A data directory that never moves.
    explicit FileServices(std::string program_directory);
    ~FileServices();
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;

    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path);
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path);
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path);
    bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries, std::string_view path);

    std::vector<std::string> list_files(std::string_view directory, std::string_view pattern);
    bool delete_file(std::string_view path);
    bool file_exists(std::string_view path);
    std::uint64_t file_version(std::string_view path);

    // The data directory (platform/data_directory.h): beside the program for a portable copy.
    const std::string& program_directory();
    bool move_data_directory();
    // Asked before the files move to directory: whether this copy may keep them there (no other
    // copy runs on it).
    void set_move_hook(std::function<bool(const std::string& directory)> hook);
    // From now on the program's files live in directory.
    void keep_files_in(std::string directory);

  private:
    struct Files;
    std::unique_ptr<Files> files_;
};

}  // namespace zephalin::platform
