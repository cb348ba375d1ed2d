// The services every product gives the same way: profile files through the profile engine,
// the files of a directory, and the program's data directory. The OS layers add the screen,
// the pointer and the keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_watch.h"
#include "platform/profile/profile_engine.h"
#include "platform/services.h"

namespace zephalin::platform {

class FileServices : public Services {
  public:
    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override;
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path) final;
    bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                    std::string_view path) final;

    std::vector<std::string> list_files(std::string_view directory, std::string_view pattern) final;
    bool delete_file(std::string_view path) final;
    bool file_exists(std::string_view path) final;
    std::uint64_t file_version(std::string_view path) final { return watch_.version(path); }

    // The data directory (platform/data_directory.h): beside the program for a portable copy.
    const std::string& program_directory() final { return program_directory_; }

  protected:
    explicit FileServices(std::string program_directory)
        : program_directory_(std::move(program_directory)) {}

    profile::Engine& profiles() { return profiles_; }

  private:
    profile::Engine profiles_;
    FileWatch watch_;
    std::string program_directory_;
};

}  // namespace zephalin::platform
