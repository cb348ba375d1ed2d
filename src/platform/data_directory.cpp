#include "platform/data_directory.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/text.h"

namespace zephalin::platform {

namespace fs = std::filesystem;

namespace {

// Through char8_t, since a plain string would be read in the ANSI code page on Windows.
fs::path to_path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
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

// Utf8 text of a path, for the file layer.
std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A whole copy where nothing is yet, never over a file there: the file layer writes it under
// another name and puts it in place whole only where nothing is.
bool copy_whole(const fs::path& source, const fs::path& target) {
    std::string bytes;
    durable::Identity id;
    if (durable::read(utf8_of(source), id, [&](std::string_view piece) { bytes += piece; }) !=
        durable::Found::kFile) {
        return false;
    }
    return durable::create(utf8_of(target), bytes);
}

// Never over a table the user already has, and never a partial one. The shipped file may be
// read-only; the user's copy is a new file, theirs to edit.
void seed_name_table(const fs::path& directory, const std::vector<std::string>& sources) {
    const fs::path target = directory / to_path(kNameTableFile);
    for (const std::string& source : sources) {
        if (!nothing_at(target) || copy_whole(to_path(source), target)) return;
    }
}

// ColorPalette.ini and ColorPalette_<name>.ini, letter case aside, as the program lists them.
bool is_palette_file(std::string_view name) {
    if (text::equal_ascii_folded(name, kWorkingPaletteFile)) return true;
    return name.size() >= kSavedPalettePrefix.size() + kPaletteExtension.size() &&
           text::equal_ascii_folded(name.substr(0, kSavedPalettePrefix.size()),
                                    kSavedPalettePrefix) &&
           text::equal_ascii_folded(name.substr(name.size() - kPaletteExtension.size()),
                                    kPaletteExtension);
}

// The names in directory, letter case aside, so that "ColorPalette_A.ini" counts as there
// when "colorpalette_a.ini" is.
bool has_entry(const fs::path& directory, std::string_view name) {
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        if (text::equal_ascii_folded(utf8_of(it->path().filename()), name)) return true;
    return false;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::vector<std::string> moved_directories(const fs::path& user) {
    std::string text;
    durable::Identity id;
    durable::read(utf8_of(user / to_path(kMovedRecordFile)), id,
                  [&](std::string_view piece) { text += piece; });
    return lines_of(text);
}

// One more line, the record replaced whole: one cut short (a full disk) never replaces it.
void record_move(const fs::path& user, const std::string& program_directory) {
    std::string updated;
    durable::Identity written;
    durable::rewrite(
        utf8_of(user / to_path(kMovedRecordFile)),
        [&](const std::string& old, std::string& text) {
            text.clear();
            for (const std::string& line : lines_of(old)) text += line + "\n";
            text += program_directory + "\n";
            return true;
        },
        updated, written);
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
        const std::string name = utf8_of(it->path().filename());
        std::error_code type_error;
        if (!is_palette_file(name) || !it->is_regular_file(type_error) || has_entry(user, name))
            continue;
        all_arrived = copy_whole(it->path(), user / it->path().filename()) && all_arrived;
    }
    if (!error && all_arrived) record_move(user, places.program_directory);
}

}  // namespace

// The question is whether the program's own writes will work, and only doing one answers it:
// access() judges by mode bits with the real user id, so it says yes to root everywhere and
// knows nothing of sandboxes, root-squashed or FUSE mounts, or a directory that forbids removal.
bool can_create_files_in(const std::string& directory) {
    return durable::can_create_files_in(directory);
}

namespace {

// Far longer than any write takes, so that a write of another copy is never cut short.
constexpr std::int64_t kStaleTemporaryNs = 10LL * 60 * 1'000'000'000;

std::string pick_data_directory(const DataPlaces& places, const WritableProbe& writable) {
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

}  // namespace

std::string choose_data_directory(const DataPlaces& places, const WritableProbe& writable) {
    std::string directory = pick_data_directory(places, writable);
    // What writers killed before they were done left behind.
    durable::remove_stale_temporaries(directory, kStaleTemporaryNs);
    return directory;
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
