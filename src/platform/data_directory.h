// Where the program keeps its files. A portable copy keeps them beside itself; an installed one,
// whose directory is the system's, keeps them in the user's own directory. Paths are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_names.h"

namespace zephalin::platform {

struct DataPlaces {
    // The directory of the executable.
    std::string program_directory;
    // The user's own directory for the program, made when it is chosen; empty when there is none.
    std::string user_directory;
    // A file that only an installed copy has near it (its shipped name table in the install
    // tree); a copy that has it never keeps its files beside itself. Empty for none.
    std::string installed_marker;
    // Where the shipped name table may be, best first, to seed a new user directory.
    std::vector<std::string> shipped_name_tables;
};

// Whether a file can be made in directory, found out by making one and removing it.
bool can_create_files_in(const std::string& directory);

using WritableProbe = std::function<bool(const std::string& directory)>;

// The program directory when the copy is not installed, files can be made there and its palettes
// never moved to the user directory; else the user directory, made if missing and given the
// shipped name table if it has none; else, when even that fails, the program directory.
// A portable copy that has to move takes its palettes along: each palette file of the program
// directory that the user directory lacks is copied there (none is ever replaced), and the move
// is recorded, so that the copy stays in the user directory from then on and nothing saved there
// is left out of sight when the program directory can be written again. The temporary files
// that writers killed long ago left in the directory chosen are removed.
std::string choose_data_directory(const DataPlaces& places,
                                  const WritableProbe& writable = can_create_files_in);

// The XDG place of the program's files: $XDG_CONFIG_HOME/zephalin when that is absolute, else
// <home>/.config/zephalin; empty when home is not absolute either.
std::string xdg_user_directory(std::string_view xdg_config_home, std::string_view home);

}  // namespace zephalin::platform
