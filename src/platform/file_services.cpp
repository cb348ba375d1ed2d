#include "platform/file_services.h"

#include "platform/profile/files.h"

namespace zephalin::platform {

std::string FileServices::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                  std::string_view fallback, std::int32_t size,
                                                  std::string_view path) {
    return profiles_.read(path, section, key, fallback, size);
}

bool FileServices::WritePrivateProfileString(std::string_view section, std::string_view key,
                                             std::string_view value, std::string_view path) {
    return profiles_.write(path, section, key, value);
}

bool FileServices::WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                              std::string_view path) {
    return profiles_.write(path, entries);
}

std::vector<std::string> FileServices::list_files(std::string_view directory,
                                                  std::string_view pattern) {
    return profile::list_matching_files(directory, pattern);
}

bool FileServices::delete_file(std::string_view path) {
    return profile::delete_regular_file(path);
}

bool FileServices::file_exists(std::string_view path) {
    return profile::regular_file_exists(path);
}

}  // namespace zephalin::platform
