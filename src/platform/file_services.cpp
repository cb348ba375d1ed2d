/*
 * Passes profile reads and writes, file queries and change counts on to the engine, the helpers
 * and the watch, and holds the data directory now in use. Callers give a path with each file call,
 * so the stored directory redirects none of them by itself. It changes through keep_files_in,
 * which move_data_directory calls once a new choice has passed the hook.
 */
#include "platform/file_services.h"

#include <limits>
#include <optional>
#include <utility>

#include "platform/file_watch.h"
#include "platform/profile/files.h"
#include "platform/profile/profile_engine.h"

namespace zephalin::platform {

struct FileServices::Files {
    explicit Files(std::string directory) : program_directory(std::move(directory)) {}

    profile::Engine profiles;
    FileWatch watch;
    std::string program_directory;
    // What it was chosen from; none for a directory that never moves.
    std::optional<DataPlaces> places;
    // Empty until set_move_hook is called; while empty, a move needs nobody's consent.
    std::function<bool(const std::string& directory)> may_move;
    ValueReading reading = nullptr;
};

namespace {
// Asks the engine for a value without a practical limit, so that the cut to the caller's size is
// left to the reading function.
constexpr std::int32_t kWhole = std::numeric_limits<std::int32_t>::max();
}  // namespace

FileServices::FileServices(DataPlaces places, ValueReading reading)
    : files_(std::make_unique<Files>(choose_data_directory(places))) {
    // The initializer above has already chosen from places, so it can be moved from here; it is
    // kept for a later choice.
    files_->places = std::move(places);
    files_->reading = reading;
}

FileServices::FileServices(std::string program_directory)
    : files_(std::make_unique<Files>(std::move(program_directory))) {}

// Defined here because unique_ptr can destroy Files only where that type is complete.
FileServices::~FileServices() = default;

std::string FileServices::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                  std::string_view fallback, std::int32_t size,
                                                  std::string_view path) {
    if (!files_->reading) return files_->profiles.read(path, section, key, fallback, size);
    return files_->reading(files_->profiles.read(path, section, key, fallback, kWhole), size);
}

std::vector<std::string> FileServices::GetPrivateProfileStrings(std::string_view section,
                                                                std::span<const std::string> keys,
                                                                std::string_view fallback,
                                                                std::int32_t size,
                                                                std::string_view path) {
    if (!files_->reading) return files_->profiles.read(path, section, keys, fallback, size);
    std::vector<std::string> values = files_->profiles.read(path, section, keys, fallback, kWhole);
    // Each value is cut on its own: size bounds one value, not the sum of them.
    for (std::string& value : values) value = files_->reading(std::move(value), size);
    return values;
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

// The reference is to the stored string, so it shows a later move; a caller that needs the old
// directory afterwards must copy it first.
const std::string& FileServices::program_directory() {
    return files_->program_directory;
}

// Only a copy that still keeps its files beside itself moves, and only when that directory is
// the trouble: a full disk or a read-only file moves nothing.
bool FileServices::move_data_directory() {
    Files& files = *files_;
    // After a move the two directories differ, so a second call stops here. The probe comes last
    // because it makes and removes a real file, which the cheaper tests can spare.
    if (!files.places || files.program_directory != files.places->program_directory ||
        can_create_files_in(files.program_directory))
        return false;
    std::string chosen = choose_data_directory(*files.places);
    // Getting the same directory back means the user directory could not be had either. False
    // leaves the stored directory as it was, so a later call tries again.
    if (chosen == files.program_directory || (files.may_move && !files.may_move(chosen)))
        return false;
    keep_files_in(std::move(chosen));
    return true;
}

// Sets the directory without asking the hook or probing it; the caller answers for both.
void FileServices::keep_files_in(std::string directory) {
    files_->program_directory = std::move(directory);
}

void FileServices::set_move_hook(std::function<bool(const std::string& directory)> hook) {
    files_->may_move = std::move(hook);
}

}  // namespace zephalin::platform
