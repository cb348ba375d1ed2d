// The file services the products need beside profile files: listing a directory by wildcard,
// deleting and testing single files. POSIX: posix_files.cpp; Windows: platform/win32.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/wildcard.h"

namespace zephalin::profile {

// The names (not paths) of the ordinary files in directory whose names match pattern (see
// wildcard_match), in the order the system lists them. Ordinary: a regular file, or a link to
// one; not a directory (nor a link to one), a device, a socket or a pipe; not a hidden file
// (on POSIX, a name starting with "."). An empty directory name means the current one.
// Empty when the directory cannot be read.
std::vector<std::string> list_matching_files(std::string_view directory, std::string_view pattern);

// Deletes exactly the file named by path (no wildcards): a regular file, or a link to one
// (the link goes, its target stays). True when nothing is left at path afterwards (also when
// there was nothing); false when something is still there, as for a directory, which is never
// removed.
bool delete_regular_file(std::string_view path);

// Whether path names a regular file (or a link to one).
bool regular_file_exists(std::string_view path);

}  // namespace zephalin::profile
