#include "platform/data_directory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace zephalin::platform {

namespace fs = std::filesystem;

namespace {

// Through char8_t, since a plain string would be read in the ANSI code page on Windows.
fs::path to_path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A name no other file has, for files that exist only for a moment.
fs::path unique_name(std::string_view stem) {
    std::mt19937_64 generator(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    constexpr char kDigits[] = "0123456789abcdef";
    std::string name(stem);
    for (std::uint64_t bits = generator(), i = 0; i < 16; ++i, bits >>= 4)
        name += kDigits[bits & 15];
    return to_path(name);
}

// Not even a dangling link or an unreadable entry: only then may a file be put there.
bool nothing_at(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool make_user_directory(const fs::path& directory) {
    std::error_code error;
    if (fs::is_directory(directory, error)) return true;
    fs::create_directories(directory.parent_path(), error);
    if (!fs::create_directory(directory, error)) return fs::is_directory(directory, error);
    // Only the user reads their palettes; a directory that was there already keeps its mode.
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

// Never over a table the user already has, and never a partial one: the copy is made under
// another name and renamed into place whole.
void seed_name_table(const fs::path& directory, const std::vector<std::string>& sources) {
    const fs::path target = directory / to_path(kNameTableFile);
    if (!nothing_at(target)) return;
    for (const std::string& source : sources) {
        const fs::path partial = directory / unique_name(".ColorName-");
        std::error_code error;
        if (fs::copy_file(to_path(source), partial, error)) {
            // The shipped file may be read-only; the user's copy is theirs to edit.
            fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, error);
            if (nothing_at(target)) {
                fs::rename(partial, target, error);
                if (!error) return;
            }
        }
        fs::remove(partial, error);
        if (!nothing_at(target)) return;
    }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

// ColorPalette.ini and ColorPalette_<name>.ini, letter case aside, as the program lists them.
bool is_palette_file(std::string_view name) {
    constexpr std::string_view kWorking = "ColorPalette.ini";
    constexpr std::string_view kPrefix = "ColorPalette_";
    constexpr std::string_view kExtension = ".ini";
    if (equal_ignoring_case(name, kWorking)) return true;
    return name.size() >= kPrefix.size() + kExtension.size() &&
           equal_ignoring_case(name.substr(0, kPrefix.size()), kPrefix) &&
           equal_ignoring_case(name.substr(name.size() - kExtension.size()), kExtension);
}

std::string utf8_name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// The names in directory, letter case aside, so that "ColorPalette_A.ini" counts as there
// when "colorpalette_a.ini" is.
bool has_entry(const fs::path& directory, std::string_view name) {
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        if (equal_ignoring_case(utf8_name(it->path()), name)) return true;
    return false;
}

bool copy_whole(const fs::path& source, const fs::path& target) {
    const fs::path partial = target.parent_path() / unique_name(".ColorPalette-");
    std::error_code error;
    if (fs::copy_file(source, partial, error) && nothing_at(target)) {
        fs::rename(partial, target, error);
        if (!error) return true;
    }
    fs::remove(partial, error);
    return false;
}

std::vector<std::string> moved_directories(const fs::path& user) {
    std::vector<std::string> lines;
    std::ifstream record(user / to_path(kMovedRecordFile), std::ios::binary);
    for (std::string line; std::getline(record, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool has_moved(const DataPlaces& places) {
    if (places.user_directory.empty()) return false;
    const std::vector<std::string> moved = moved_directories(to_path(places.user_directory));
    return std::find(moved.begin(), moved.end(), places.program_directory) != moved.end();
}

// Copies first; only a move whose every file arrived is recorded, so a failed one is tried again
// at the next start (it replaces nothing, so trying again is safe).
void move_palettes(const DataPlaces& places) {
    const fs::path program = to_path(places.program_directory);
    const fs::path user = to_path(places.user_directory);
    bool all_arrived = true;
    std::error_code error;
    for (fs::directory_iterator it(program, error), end; !error && it != end; it.increment(error)) {
        const std::string name = utf8_name(it->path());
        std::error_code type_error;
        if (!is_palette_file(name) || !it->is_regular_file(type_error) || has_entry(user, name))
            continue;
        all_arrived = copy_whole(it->path(), user / it->path().filename()) && all_arrived;
    }
    if (error || !all_arrived) return;
    std::vector<std::string> moved = moved_directories(user);
    moved.push_back(places.program_directory);
    std::string text;
    for (const std::string& line : moved) text += line + "\n";
    const fs::path partial = user / unique_name(".Zephalin.moved-");
    std::ofstream record(partial, std::ios::binary);
    record << text;
    record.close();
    // A record cut short (a full disk) must not replace the whole one.
    if (record) fs::rename(partial, user / to_path(kMovedRecordFile), error);
    if (!record || error) fs::remove(partial, error);
}

}  // namespace

// The question is whether the program's own writes will work, and only doing one answers it:
// access() judges by mode bits with the real user id, so it says yes to root everywhere and
// knows nothing of sandboxes, root-squashed or FUSE mounts, or a directory that forbids removal.
bool can_create_files_in(const std::string& directory) {
    const fs::path probe = to_path(directory) / unique_name(".zephalin-probe-");
    if (!nothing_at(probe)) return false;
    std::ofstream stream(probe, std::ios::binary);
    const bool made = stream.is_open();
    stream.close();
    if (!made) return false;
    std::error_code error;
    // Replacing a profile file removes a name too, so a directory that forbids that will not do.
    return fs::remove(probe, error) && !error;
}

std::string choose_data_directory(const DataPlaces& places, const WritableProbe& writable) {
    const bool installed =
        !places.installed_marker.empty() && is_file(to_path(places.installed_marker));
    const bool moved = !installed && has_moved(places);
    if (!installed && !moved && writable(places.program_directory)) return places.program_directory;
    if (places.user_directory.empty()) return places.program_directory;
    const fs::path user = to_path(places.user_directory);
    if (!make_user_directory(user)) return places.program_directory;
    seed_name_table(user, places.shipped_name_tables);
    if (!installed && !moved) move_palettes(places);
    return places.user_directory;
}

std::string xdg_user_directory(std::string_view xdg_config_home, std::string_view home) {
    const auto absolute = [](std::string_view path) { return !path.empty() && path[0] == '/'; };
    const auto join = [](std::string_view base, std::string_view name) {
        while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
        std::string joined(base);
        if (joined.back() != '/') joined += '/';
        return joined.append(name);
    };
    if (absolute(xdg_config_home)) return join(xdg_config_home, "zephalin");
    if (absolute(home)) return join(home, ".config/zephalin");
    return {};
}

}  // namespace zephalin::platform
