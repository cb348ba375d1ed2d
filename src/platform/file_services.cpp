#include "platform/file_services.h"

#include <cstdio>
#include <utility>

#include "platform/file_watch.h"
#include "platform/profile/files.h"
#include "platform/profile/profile_engine.h"

namespace zephalin::platform {

struct FileServices::Files {
    explicit Files(std::string directory) : program_directory(std::move(directory)) {}

    profile::Engine profiles;
    FileWatch watch;
    const std::string program_directory;
};

FileServices::FileServices(std::string program_directory)
    : files_(std::make_shared<Files>(std::move(program_directory))) {}

FileServices::FileServices(const FileServices& other) : Services(other), files_(other.files_) {}

FileServices::~FileServices() = default;

std::string FileServices::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                  std::string_view fallback, std::int32_t size,
                                                  std::string_view path) {
    return files_->profiles.read(path, section, key, fallback, size);
}

bool FileServices::WritePrivateProfileString(std::string_view section, std::string_view key,
                                             std::string_view value, std::string_view path) {
    return files_->profiles.write(path, section, key, value);
}

bool FileServices::WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                              std::string_view path) {
    return files_->profiles.write(path, entries);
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

std::uint64_t FileServices::file_version(std::string_view path) {
    return files_->watch.version(path);
}

void FileServices::report(std::string_view message) {
    std::fprintf(stderr, "zephalin: %.*s\n", static_cast<int>(message.size()), message.data());
}

const std::string& FileServices::program_directory() {
    return files_->program_directory;
}

}  // namespace zephalin::platform
