// The services every product gives the same way: profile files through the profile engine,
// the files of a directory, and the program's data directory. The OS layers add the screen,
// the pointer and the keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_directory.h"
#include "platform/services.h"

namespace zephalin::platform {

class FileServices : public Services {
  public:
    ~FileServices() override;

    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override;
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path) override;
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path) override;
    bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                    std::string_view path) override;

    std::vector<std::string> list_files(std::string_view directory, std::string_view pattern) final;
    bool delete_file(std::string_view path) override;
    bool file_exists(std::string_view path) final;
    std::uint64_t file_version(std::string_view path) final;
    void report(std::string_view message) override;

    // The data directory (platform/data_directory.h): beside the program for a portable copy.
    const std::string& program_directory() final;
    bool move_data_directory() override;
    // Asked before the files move to directory: whether this copy may keep them there (no other
    // copy runs on it).
    void set_move_hook(std::function<bool(const std::string& directory)> hook);

  protected:
    // Chooses the data directory among places, and again when it can no longer be written.
    explicit FileServices(DataPlaces places);
    // A data directory that never moves.
    explicit FileServices(std::string program_directory);
    // From now on the program's files live in directory.
    void keep_files_in(std::string directory);

  private:
    struct Files;
    std::shared_ptr<Files> files_;
};

}  // namespace zephalin::platform
